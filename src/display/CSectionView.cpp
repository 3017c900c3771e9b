/*
 * Shows the simulation's sections as a one-column tree and passes the user's choice of node to the
 * document. OnUpdate turns the view hints into a full rebuild of the section model, the addition
 * of the running point, or neither, and then Show refills the widget from the model. Show records
 * the selected node as a path of item texts before clearing and finds it again by that path
 * afterwards. The building_ flag keeps the selection signals that Show itself causes from reaching
 * the document. SectionIcon draws each node kind's 16-pixel icon in code.
 */
#include "display/CSectionView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>

#include "simulation/record/simul.h"
#include "windows/CRozudorodDoc.h"
#include "windows/DocumentRules.h"

namespace {

// Role that holds the node's item value apart from its display text; OnSelectionChanged reads it
// back.
constexpr int kItemValueRole = Qt::UserRole + 1;

QTreeWidgetItem* MakeItem(const SectionNode& node) {
  auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(node.text)));
  item->setIcon(0, SectionIcon(node.image));
  item->setData(0, kItemValueRole, static_cast<qulonglong>(node.itemValue));
  // Recurses so each item carries its node's whole subtree; the parent item takes ownership of the
  // children.
  for (const SectionNode& child : node.children) item->addChild(MakeItem(child));
  return item;
}

}  // namespace

QIcon SectionIcon(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const auto folder = [&](QColor colour) {
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 6, 3);
  };
  const auto badge = [&](QColor colour, const QString& text) {
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawRoundedRect(0, 1, 15, 13, 3, 3);
    QFont font = p.font();
    // Text longer than two characters gets a 6-pixel font so it fits inside the 15-pixel badge;
    // "El", "K", "L" and "M" use 9 pixels.
    font.setPixelSize(text.size() > 2 ? 6 : 9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 1, 16, 13), Qt::AlignCenter, text);
  };
  switch (image) {
    case PointImage: {  // an electron's path into a sample
      p.setPen(QPen(QColor(40, 40, 40), 1));
      p.setBrush(QColor(200, 220, 255));
      p.drawRect(0, 6, 15, 9);
      QPainterPath path(QPointF(8, 0));
      path.lineTo(8, 8);
      path.lineTo(4, 11);
      path.lineTo(9, 13);
      path.lineTo(12, 9);
      p.setPen(QPen(QColor(200, 30, 30), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
      break;
    }
    case FolderImage:
      folder(QColor(240, 200, 90));
      break;
    case LeafImage:  // a small histogram
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 110, 200));
      p.drawRect(2, 9, 3, 6);
      p.drawRect(6, 4, 3, 11);
      p.drawRect(10, 7, 3, 8);
      break;
    case XRayFolderImage:
      folder(QColor(150, 120, 220));
      break;
    case ElementImage:
      badge(QColor(60, 140, 90), "El");
      break;
    case KLineImage:
      badge(QColor(200, 80, 40), "K");
      break;
    case LIIILineImage:
      badge(QColor(200, 140, 30), "L");
      break;
    case MVLineImage:
      badge(QColor(120, 90, 40), "M");
      break;
    case RadialFolderImage:
      p.setPen(QPen(QColor(150, 120, 220).darker(140), 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
      p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
      p.setBrush(QColor(150, 120, 220));
      p.drawEllipse(QPointF(8, 8), 1.2, 1.2);
      break;
    // Image values with no case of their own get a plain gray square.
    default:
      p.setPen(Qt::gray);
      p.drawRect(2, 2, 11, 11);
      break;
  }
  return QIcon(pixmap);
}

CSectionView::CSectionView(CRozudorodDoc& document, QWidget* parent)
    : QTreeWidget(parent), document_(document) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);  // buttons and lines, also at the root
  setIconSize(QSize(16, 16));
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &CSectionView::OnSelectionChanged);
}

void CSectionView::OnUpdate(ViewUpdate hints) {
  Simulation& settings = document_.First();
  const TreeActions tree =
      RouteTreeHints(hints, document_.treeRebuild, settings.sectionTreeStale != 0);
  // With nothing to rebuild or add, the stale flag is still cleared so the next update starts
  // fresh.
  if (!tree.rebuild && !tree.addRunningPoint) {
    settings.sectionTreeStale = 0;
    return;
  }
  if (tree.rebuild) {
    // Cleared here so later updates rebuild again only if the document sets the flag anew.
    document_.treeRebuild = false;
    model_.Rebuild(document_.ChainView());
  }
  if (tree.addRunningPoint && document_.RunningPoint() != nullptr)
    model_.AddPoint(*document_.RunningPoint(), settings);
  settings.sectionTreeStale = 0;
  Show();
}

void CSectionView::Show() {
  // clear() and setCurrentItem() emit selection changes, which OnSelectionChanged ignores while
  // this is set.
  building_ = true;
  // Keep the open branches and the selected node open and selected across a rebuild.
  QStringList selectedPath;
  // Walks from the item up through its parents to build a path such as {root, branch, leaf}.
  if (QTreeWidgetItem* item = currentItem()) {
    for (QTreeWidgetItem* at = item; at != nullptr; at = at->parent())
      selectedPath.prepend(at->text(0));
  }
  clear();
  for (const SectionNode& root : model_.Roots()) addTopLevelItem(MakeItem(root));
  // Only the top-level items are expanded; deeper branches are left collapsed.
  for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setExpanded(true);
  if (QTreeWidgetItem* item = FindNode(selectedPath)) {
    setCurrentItem(item);
    scrollToItem(item);
  }
  building_ = false;
}

// At each depth takes the first child whose text matches, so siblings with the same text resolve
// to the first one; an empty path or any unmatched step gives null.
QTreeWidgetItem* CSectionView::FindNode(const QStringList& path) const {
  if (path.isEmpty()) return nullptr;
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < topLevelItemCount() && found == nullptr; ++i) {
    if (topLevelItem(i)->text(0) == path.front()) found = topLevelItem(i);
  }
  for (int depth = 1; depth < path.size() && found != nullptr; ++depth) {
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < found->childCount() && next == nullptr; ++i) {
      if (found->child(i)->text(0) == path[depth]) next = found->child(i);
    }
    found = next;
  }
  return found;
}

void CSectionView::OnSelectionChanged() {
  if (building_) return;
  QTreeWidgetItem* item = currentItem();
  if (item == nullptr) return;
  // The value was stored as qulonglong and is narrowed back to 32 bits here.
  const auto value = static_cast<std::uint32_t>(item->data(0, kItemValueRole).toULongLong());
  document_.SelectSection(
      SelectSection(item->text(0).toStdString(), value, document_.ChainLength()));
}
