/*
 * Shows the project categories as a tree and keeps that tree in step with the database. Each item
 * stores its node's psid under kPsidRole, and a change of the current item is sent out as
 * nodeSelected with that psid. The view passes mouse presses, keys and drops through the leave
 * guard and only reports a valid internal drop as moveRequested; it never moves items itself. The
 * panel handles the buttons and moveRequested. For adding, renaming, deleting and moving, it first
 * runs the ProjectTree call inside reportingErrors and then changes the items only when that call
 * succeeded. build() rebuilds everything from ProjectTree::allNodes().
 */
#include "orders/widgets/ProjectTreePanel.h"

#include "data/Database.h"
#include "orders/ProjectTree.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/LongTexts.h"

#include <QDropEvent>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Role under which each item keeps its node's psid; currentPsid and nodeSelected use 0 when there
// is no item.
constexpr int kPsidRole = Qt::UserRole;

// The node icon: a small blue gem.
QIcon gemIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A diamond with its corners at top (8,1), right (15,7), bottom (8,15) and left (1,7) of the
    // 16x16 pixmap.
    QPainterPath gem;
    gem.moveTo(8, 1);
    gem.lineTo(15, 7);
    gem.lineTo(8, 15);
    gem.lineTo(1, 7);
    gem.closeSubpath();
    QLinearGradient g(0, 0, 16, 16);
    g.setColorAt(0, QColor(0x7f, 0xb8, 0xff));
    g.setColorAt(1, QColor(0x1a, 0x4f, 0xb0));
    p.fillPath(gem, g);
    p.setPen(QColor(0x10, 0x30, 0x80));
    p.drawPath(gem);
    // A half-transparent white stroke across the widest part gives the gem a highlight.
    p.setPen(QColor(255, 255, 255, 160));
    p.drawLine(QPointF(4, 7), QPointF(12, 7));
    return QIcon(pm);
}

} // namespace

// ---- ProjectTreeView --------------------------------------------------------

ProjectTreeView::ProjectTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("trv"));
    setAccessibleName(QStringLiteral("项目分类"));
    setHeaderHidden(true);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    // A name cut off by a narrow panel shows whole as the item's tooltip.
    setItemDelegate(new CutOffTextDelegate(this));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Internal moves only; dropEvent below stops Qt from moving the item, so the panel can change
    // the tree after the database.
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays highlighted while the tree is not focused.
    QPalette pal = palette();
    // The inactive highlight colours are copied from the active ones.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

bool ProjectTreeView::canDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target)
{
    // A drop on empty space gives a null target from itemAt and is refused.
    if (!dragged || !target)
        return false;
    // Walks from the target up to the root; meeting the dragged item means the target is that item
    // or inside its subtree. For example, dragging A onto its grandchild C visits C, then B, then
    // A, and refuses.
    for (const QTreeWidgetItem* i = target; i; i = i->parent())
        if (i == dragged)
            return false;
    return true;
}

bool ProjectTreeView::acceptable(QDropEvent* event) const
{
    // Drags that come from another widget or application are refused.
    if (event->source() != this)
        return false;
    return canDrop(currentItem(), itemAt(event->position().toPoint()));
}

void ProjectTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Every internal drag is accepted on entry so that dragMoveEvent can check each position
    // against canDrop.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ProjectTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ProjectTreeView::dropEvent(QDropEvent* event)
{
    // The panel moves the node in the database and then in the tree.
    if (!acceptable(event)) {
        event->ignore();
        return;
    }
    // With IgnoreAction the view that started the drag does not remove the dragged row when the
    // drop ends; the item is moved only by moveNode.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The dragged item is the current one, because the press that started the drag made it
    // current.
    Q_EMIT moveRequested(currentItem(), itemAt(event->position().toPoint()));
}

void ProjectTreeView::mousePressEvent(QMouseEvent* event)
{
    const QTreeWidgetItem* at = itemAt(event->position().toPoint());
    // A press on another item asks the leave guard first; a refusal swallows the press so the
    // selection stays. Presses on empty space or on the current item pass straight through.
    if (at && at != currentItem() && !mayLeave()) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ProjectTreeView::keyPressEvent(QKeyEvent* event)
{
    // Keys that leave the tree or only press a modifier do not move the selection.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        break;
    default:
        // Every other key asks the guard, even one that would not change the selection.
        if (!mayLeave()) {
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- ProjectTreePanel -------------------------------------------------------

ProjectTreePanel::ProjectTreePanel(Session& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("ProjectTreePanel"));
    m_tree = new ProjectTreeView(this);

    // The & marks the Alt shortcut letter of each button.
    auto* sibling = new QPushButton(QStringLiteral("&F同级类别"), this);
    sibling->setObjectName(QStringLiteral("addSiblingButton"));
    auto* child = new QPushButton(QStringLiteral("&N下级类别"), this);
    child->setObjectName(QStringLiteral("addChildButton"));
    auto* rename = new QPushButton(QStringLiteral("&G类别改名"), this);
    rename->setObjectName(QStringLiteral("renameButton"));
    auto* remove = new QPushButton(QStringLiteral("&D删除类别"), this);
    remove->setObjectName(QStringLiteral("deleteButton"));

    auto* buttons = new QGridLayout;
    buttons->setSpacing(2);
    buttons->addWidget(sibling, 0, 0);
    buttons->addWidget(child, 0, 1);
    buttons->addWidget(rename, 1, 0);
    buttons->addWidget(remove, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1 gives the tree all spare height above the two rows of buttons.
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    connect(sibling, &QPushButton::clicked, this, &ProjectTreePanel::addSibling);
    connect(child, &QPushButton::clicked, this, &ProjectTreePanel::addChild);
    connect(rename, &QPushButton::clicked, this, &ProjectTreePanel::renameNode);
    connect(remove, &QPushButton::clicked, this, &ProjectTreePanel::deleteNode);
    connect(m_tree, &ProjectTreeView::moveRequested, this, &ProjectTreePanel::moveNode);
    // A null current item is reported as psid 0.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        Q_EMIT nodeSelected(current ? current->data(0, kPsidRole).toInt() : 0);
    });
}

QTreeWidgetItem* ProjectTreePanel::newItem(int psid, const QString& name) const
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    // Static, so the icon is painted once and shared by every item.
    static const QIcon icon = gemIcon();
    item->setIcon(0, icon);
    item->setData(0, kPsidRole, psid);
    return item;
}

void ProjectTreePanel::build()
{
    // Cleared first so that a rebuild does not add the nodes twice.
    m_tree->clear();
    const QList<TreeNodeRow> rows = ProjectTree(m_session.db()).allNodes();
    // Children per parent in the order of creation; built depth first from parent id 0.
    QHash<int, QList<const TreeNodeRow*>> children;
    // Pointers into rows, which lives until the end of build.
    for (const TreeNodeRow& r : rows)
        children[r.fatherId].append(&r);
    // A stack of (parent id, parent item) pairs, starting with root id 0 and no item. Pairs are
    // popped from the end, so the tree is built depth first, but all children of one parent are
    // added in a single loop and so keep their row order.
    QList<QPair<int, QTreeWidgetItem*>> pending{{0, nullptr}};
    QList<QTreeWidgetItem*> top;
    while (!pending.isEmpty()) {
        const auto [parentId, parentItem] = pending.takeLast();
        // A node whose fatherId chain never reaches 0 is never added.
        const auto kids = children.take(parentId); // take: a cycle in the data cannot loop
        for (const TreeNodeRow* r : kids) {
            QTreeWidgetItem* item = newItem(r->psid, r->name);
            if (parentItem)
                parentItem->addChild(item);
            else
                top.append(item);
            pending.append({r->psid, item});
        }
    }
    // Top-level items are added in one call after all their subtrees are complete.
    m_tree->addTopLevelItems(top);
}

void ProjectTreePanel::selectFirstLeaf()
{
    QTreeWidgetItem* item = m_tree->topLevelItem(0);
    // For example, with A(B(C), D) at the top level, the loop goes A, then B, then C, and selects
    // C.
    while (item && item->childCount() > 0)
        item = item->child(0);
    // With an empty tree nothing is selected.
    if (!item)
        return;
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

int ProjectTreePanel::currentPsid() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, kPsidRole).toInt() : 0;
}

QString ProjectTreePanel::currentName() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->text(0) : QString();
}

QTreeWidgetItem* ProjectTreePanel::itemFor(int psid) const
{
    // Visits every item depth first and returns the first with that psid, or nullptr when there is
    // none.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kPsidRole).toInt() == psid)
            return *it;
    return nullptr;
}

void ProjectTreePanel::addSibling()
{
    addNode(QStringLiteral("新增同级类别"), QStringLiteral("请输入同级类别名称："), false);
}

void ProjectTreePanel::addChild()
{
    addNode(QStringLiteral("新增下级类别"), QStringLiteral("请输入下级类别名称："), true);
}

void ProjectTreePanel::addNode(const QString& title, const QString& prompt, bool asChild)
{
    // The guard runs before the dialog, so pending edits are written (or the action is dropped)
    // before anything changes.
    if (!m_tree->mayLeave())
        return;
    const auto answer = m_session.dialogs().inputText(title, prompt, QString());
    // A cancelled dialog counts as an empty answer; nothing is written when the cleaned name is
    // empty.
    const QString name = ProjectTree::cleanName(answer.value_or(QString()));
    if (name.isEmpty())
        return;
    QTreeWidgetItem* selected = m_tree->currentItem();
    // A sibling is a child of the selected node's parent. With no selection, or a top-level
    // selection, the new node goes to the top level under fatherId 0. A child with no selection
    // also goes to the top level.
    QTreeWidgetItem* parent = asChild ? selected : (selected ? selected->parent() : nullptr);
    const int fatherId = parent ? parent->data(0, kPsidRole).toInt() : 0;
    const std::optional<int> psid =
        reportingErrors(m_session.dialogs(), [&] { return ProjectTree(m_session.db()).addNode(fatherId, name); });
    // An empty result means the database write failed; the tree is left unchanged.
    if (!psid)
        return;
    QTreeWidgetItem* item = newItem(*psid, name);
    if (parent) {
        parent->addChild(item);
        // The parent is expanded so that the new node is visible.
        parent->setExpanded(true);
    } else {
        m_tree->addTopLevelItem(item);
    }
    // Making the new item current sends nodeSelected with its psid.
    m_tree->setCurrentItem(item);
}

void ProjectTreePanel::renameNode()
{
    if (!m_tree->mayLeave())
        return;
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    // The dialog starts empty, not with the old name.
    const auto answer = m_session.dialogs().inputText(QStringLiteral("修改类别名称"),
                                                      QStringLiteral("请输入新的类别名称： "), QString());
    const QString name = ProjectTree::cleanName(answer.value_or(QString()));
    if (name.isEmpty())
        return;
    const int psid = item->data(0, kPsidRole).toInt();
    if (!reportingErrors(m_session.dialogs(), [&] { ProjectTree(m_session.db()).rename(psid, name); }))
        return;
    item->setText(0, name);
    // The psid goes with the new name so that listeners can match it to the node they show.
    Q_EMIT nodeRenamed(psid, name);
}

void ProjectTreePanel::deleteNode()
{
    if (!m_tree->mayLeave())
        return;
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    DialogService& dialogs = m_session.dialogs();
    // The user confirms before canDelete is asked.
    if (!dialogs.question(QStringLiteral("提示"), QStringLiteral("是否删除类别及下级类别？")))
        return;
    const int psid = item->data(0, kPsidRole).toInt();
    // One ProjectTree object serves both the check and the removal.
    ProjectTree tree(m_session.db());
    const std::optional<ProjectTree::DeleteCheck> check =
        reportingErrors(dialogs, [&] { return tree.canDelete(psid); });
    if (!check)
        return;
    // A node that still has children or lines is refused with a message, and nothing is written.
    switch (*check) {
    case ProjectTree::DeleteCheck::HasChildren:
        dialogs.message(QStringLiteral("提示信息"), QStringLiteral("该类别下有下级类别,不能删除该类别"),
                        DialogService::Icon::Exclamation);
        return;
    case ProjectTree::DeleteCheck::HasLines:
        dialogs.message(QStringLiteral("提示信息"), QStringLiteral("该类别下有商品资料,不能删除该类别"),
                        DialogService::Icon::Exclamation);
        return;
    case ProjectTree::DeleteCheck::Allowed:
        break;
    }
    if (!reportingErrors(dialogs, [&] { tree.remove(psid); }))
        return;
    delete item; // the tree selects a neighbour, which loads its order
    // When the last node is deleted there is no neighbour to select, so psid 0 is sent here.
    if (!m_tree->currentItem())
        Q_EMIT nodeSelected(0);
}

void ProjectTreePanel::moveNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    // canDrop is checked again because moveNode is public and can be called without the view's
    // drop checks; the guard runs before the write.
    if (!ProjectTreeView::canDrop(dragged, target) || !m_tree->mayLeave())
        return;
    const bool moved = reportingErrors(m_session.dialogs(), [&] {
        ProjectTree(m_session.db()).move(dragged->data(0, kPsidRole).toInt(), target->data(0, kPsidRole).toInt());
    });
    if (!moved)
        return;
    // The whole subtree moves as the first child of the target; children keep order and ids.
    m_tree->setUpdatesEnabled(false);
    QTreeWidgetItem* oldParent = dragged->parent();
    // A top-level item has no parent, so it is taken out through the tree itself.
    if (oldParent)
        oldParent->removeChild(dragged);
    else
        m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(dragged));
    target->insertChild(0, dragged);
    target->setExpanded(true);
    m_tree->setUpdatesEnabled(true);
    // The target becomes current, which sends nodeSelected with the target's psid.
    m_tree->setCurrentItem(target);
}
