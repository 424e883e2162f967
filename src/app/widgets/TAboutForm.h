#pragma once

#include <QDialog>

// "关于": program title with version and edition.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
};
