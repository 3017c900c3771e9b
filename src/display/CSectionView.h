#pragma once

#include <QTreeWidget>

#include "display/SectionTree.h"
#include "simulation/run/RunObserver.h"

class CRozudorodDoc;

// The tree of result sections beside the main view: every simulated point and, under it, every
// result it holds. Selecting a node makes the document show that section.
class CSectionView : public QTreeWidget {
  Q_OBJECT
 public:
  CSectionView(CRozudorodDoc& document, QWidget* parent = nullptr);

  /// An update of the document's views with `hints`.
  void OnUpdate(ViewUpdate hints);

  /// The tree's model, as last built.
  const SectionTreeModel& Model() const { return model_; }
  /// The node whose text path from the root is `path` (e.g. {"20.00 KeV", "X-Ray", "Cu", "K"}),
  /// or null.
  QTreeWidgetItem* FindNode(const QStringList& path) const;

 private:
  void Show();
  void OnSelectionChanged();

  CRozudorodDoc& document_;
  SectionTreeModel model_;
  bool building_ = false;
};

/// The ten pictures of the tree's nodes, in the order of SectionImage.
QIcon SectionIcon(int image);
