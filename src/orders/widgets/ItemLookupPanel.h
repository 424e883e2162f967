#pragma once

#include <QWidget>

class OrderLinesPanel;
class QLineEdit;
class QPushButton;
class Session;

// The box above the lines grid into which a barcode scanner types: an item
// code, a barcode, an item's name or its pinyin or wubi short code. Leaving
// the box (a scanner ends with Enter) adds the item found as a line of the
// node, or counts its line one more; several items found open the materials
// window to choose from.
class ItemLookupPanel : public QWidget {
    Q_OBJECT
public:
    ItemLookupPanel(Session& session, OrderLinesPanel& lines, QWidget* parent = nullptr);

    QLineEdit* input() const { return m_input; }

    // Runs the lookup of the box's text now.
    void runLookup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Session& m_session;
    OrderLinesPanel& m_lines;
    QLineEdit* m_input = nullptr;
    QPushButton* m_materials = nullptr;
    bool m_running = false;
};
