#pragma once

#include "masterdata/BarcodeLabels.h"

#include <QDialog>

class QLineEdit;
class Session;

// "打印条码": barcode labels of the selected material through sptm.fr3 of the
// data folder, previewed; "条码设置&S" opens that template in the designer.
class TtmForm : public QDialog {
    Q_OBJECT
public:
    explicit TtmForm(Session& session, QWidget* parent = nullptr);

    // The material the labels are printed for: the one selected in the list.
    void setMaterial(const masterdata::LabelMaterial& material) { m_material = material; }

private:
    void printLabels();
    void designLabels();
    QString templateFile() const;

    Session& m_session;
    masterdata::LabelMaterial m_material;
    QLineEdit* m_count = nullptr;
};
