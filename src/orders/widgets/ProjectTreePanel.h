#pragma once

#include <QTreeWidget>
#include <QWidget>

#include <functional>

class QPushButton;
class Session;

// The tree widget of the project categories, with drag and drop of a node
// onto another node; a node cannot be dropped on itself or into its own subtree.
class ProjectTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ProjectTreeView(QWidget* parent = nullptr);

    // Whether `dragged` may become a child of `target`.
    static bool canDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target);

    // Asked before the user leaves the selected node; false keeps it.
    void setLeaveGuard(std::function<bool()> guard) { m_leaveGuard = std::move(guard); }
    bool mayLeave() const { return !m_leaveGuard || m_leaveGuard(); }

Q_SIGNALS:
    void moveRequested(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool acceptable(QDropEvent* event) const;

    std::function<bool()> m_leaveGuard;
};

// The left panel: the project tree and its four buttons. Every operation
// writes the database first and changes the tree only when that worked.
class ProjectTreePanel : public QWidget {
    Q_OBJECT
public:
    explicit ProjectTreePanel(Session& session, QWidget* parent = nullptr);

    ProjectTreeView* tree() const { return m_tree; }

    // Clears the tree and builds it from the top level down.
    void build();
    // Selects the first leaf: first top-level node, then first children down.
    void selectFirstLeaf();
    // psid of the selected node, 0 when none.
    int currentPsid() const;
    QString currentName() const;
    QTreeWidgetItem* itemFor(int psid) const;

    // Asked before another node is selected and before the buttons and drag
    // and drop change the tree: the main window writes the pending edits of
    // the order there, and a refusal (false) keeps the selected node.
    void setLeaveGuard(std::function<bool()> guard) { m_tree->setLeaveGuard(std::move(guard)); }

    // The four buttons.
    void addSibling();
    void addChild();
    void renameNode();
    void deleteNode();
    void moveNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

Q_SIGNALS:
    // A node became the selected one (mouse, keyboard or program); psid 0 = none.
    void nodeSelected(int psid);
    // The selected node got a new name (its lines follow it).
    void nodeRenamed(int psid, const QString& name);

private:
    void addNode(const QString& title, const QString& prompt, bool asChild);
    QTreeWidgetItem* newItem(int psid, const QString& name) const;

    Session& m_session;
    ProjectTreeView* m_tree = nullptr;
};
