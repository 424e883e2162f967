#pragma once

#include <QLineEdit>
#include <QStringList>

#include <functional>

class QListWidget;
class Session;
class QListWidgetItem;
class QToolButton;

// A line edit with a narrow button at its right end. As a pick list, the
// button (or Alt+Down / F4) opens a list of values below the field, aligned to
// the button's right edge and about as wide as the field; choosing a value
// copies it into the field as if typed. As an edit button ("..."), it only
// emits buttonClicked(). Any text may still be typed. A read-only field
// keeps its button disabled.
class PickListEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Button { DropDown, Ellipsis };

    explicit PickListEdit(QWidget* parent = nullptr, Button button = Button::DropDown);

    Button buttonKind() const { return m_kind; }
    QToolButton* button() const { return m_button; }

    // Values offered when no provider is set.
    void setItems(const QStringList& items) { m_items = items; }
    const QStringList& items() const { return m_items; }
    // Called each time the list opens, so it can be refilled; overrides setItems().
    void setProvider(std::function<QStringList()> provider) { m_provider = std::move(provider); }
    // Offers the values that `column` has in the issued forms (read once per
    // run); a database error is shown and leaves the list empty.
    void setFormValuesProvider(Session& session, const QString& column);

    // Opens the list (the provider is asked first). An empty list shows one blank entry.
    void showPopup();
    void hidePopup();
    bool isPopupVisible() const;
    // The open (or last) list, for keyboard handling and tests.
    QListWidget* popupList() const { return m_list; }
    // Chooses an entry of the open list, as a click does.
    void choose(const QString& value);

Q_SIGNALS:
    // The button was pressed (before a pick list opens).
    void buttonClicked();
    // A value was chosen from the list and copied into the field.
    void itemChosen(const QString& value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onButton();
    void placeButton();
    void onItemActivated(QListWidgetItem* item);

    Button m_kind;
    QToolButton* m_button = nullptr;
    QListWidget* m_list = nullptr;
    QStringList m_items;
    std::function<QStringList()> m_provider;
};
