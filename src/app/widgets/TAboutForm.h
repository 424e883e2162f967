#pragma once

#include <QDialog>

// "关于": program title with version and edition, and the application
// version (version::text: version, schema version, source revision).
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
};
