/*
 * A read-only table view over a ListTableModel it owns, selecting single whole rows, with movable
 * headings whose clicks sort the rows. Owners bracket a change of rows with RememberSelection and
 * Refresh: the first records the single selected position and empties the model for its views, the
 * second sorts, shows the rows again and reselects the row at the remembered position. Column
 * order, widths and sort state are restored by list name when columns are inserted, and saved on
 * destruction.
 */
#include "browser/base_list_ctrl.h"

#include <QEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "app/catch_and_log.h"
#include "app/session_log.h"

namespace {

// Draws a cell as the style does, without a focus frame.
class NoFocusFrameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

}  // namespace

BaseListCtrl::BaseListCtrl(bool sortingOff, QWidget* parent)
    : QTableView(parent), model_(new ListTableModel(this)), sortingOff_(sortingOff) {
    setModel(model_);
    setItemDelegate(new NoFocusFrameDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(!sortingOff_);
    // sectionClicked passes the logical column, so a column that was moved still sorts by its own
    // cells.
    connect(header, &QHeaderView::sectionClicked, this, &BaseListCtrl::OnColumnClick);
    UpdateRowHeight();
}

// A destructor must not let an exception out, so a failure to store the layout is only logged.
BaseListCtrl::~BaseListCtrl() {
    try {
        SaveColumnState();
    } catch (...) {
        LogFailure(L"BaseListCtrl::SaveColumnState", 0, CurrentExceptionMessage());
    }
}

// The default widths are applied first so that the stored layout, loaded next, overrides them.
void BaseListCtrl::InsertColumns(std::vector<ListColumn> columns) {
    model_->SetColumns(std::move(columns));
    const std::vector<ListColumn>& inserted = model_->Columns();
    for (std::size_t i = 0; i < inserted.size(); ++i)
        horizontalHeader()->resizeSection(static_cast<int>(i), inserted[i].width);
    LoadColumnState();
}

// The selection is read before BeginRowChange because the model reset that follows clears it; with
// no row selected, the earlier remembered position stays.
void BaseListCtrl::RememberSelection() {
    const QModelIndexList selected = selectionModel()->selectedRows();
    Rows().RememberSelection(selected.size() == 1 ? std::optional<int>(selected.front().row()) : std::nullopt);
    model_->BeginRowChange();
}

// EndRowChange must follow every RememberSelection, or the model keeps reporting no rows. The
// reset dropped the selection, so the row at the remembered position is selected again; with no
// rows, or fewer than the position needs, nothing is selected.
void BaseListCtrl::Refresh() {
    const std::optional<int> position = Rows().Refresh(!sortingOff_);
    model_->EndRowChange();
    ShowSortIndicator();
    if (!position)
        return;
    const QModelIndex index = model_->index(*position, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Fully into view vertically; the horizontal scroll position stays.
    const int horizontal = horizontalScrollBar()->value();
    scrollTo(index, QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(horizontal);
}

// Each stored column, in display order, is moved from wherever it now stands to its position, and
// positions already filled are not disturbed by later moves. Example: stored order 2;0;1 moves
// column 2 to the front, after which 0 and 1 already stand in place. Without a list name nothing
// is read.
void BaseListCtrl::LoadColumnState() {
    QHeaderView* header = horizontalHeader();
    const int n = model_->columnCount();
    const StoredColumnLayout layout = listName_.empty() ? StoredColumnLayout() : LoadColumnLayout(listName_, n);
    if (layout.order) {
        for (int visual = 0; visual < n; ++visual)
            header->moveSection(header->visualIndex((*layout.order)[static_cast<std::size_t>(visual)]), visual);
    }
    if (layout.widths) {
        for (int column = 0; column < n; ++column)
            header->resizeSection(column, (*layout.widths)[static_cast<std::size_t>(column)]);
    }
    if (layout.sort) {
        Rows().SetSortColumn(layout.sort->column, false);
        Rows().SetDescending(layout.sort->descending);
    }
    ShowSortIndicator();
}

void BaseListCtrl::SaveColumnState() const {
    if (listName_.empty())
        return;
    SaveColumnLayout(listName_, ColumnOrder(), ColumnWidths(),
                     ColumnSortState{model_->Rows().GetSortColumn(), model_->Rows().IsDescending()});
}

std::vector<int> BaseListCtrl::ColumnOrder() const {
    std::vector<int> order;
    for (int visual = 0; visual < horizontalHeader()->count(); ++visual)
        order.push_back(horizontalHeader()->logicalIndex(visual));
    return order;
}

std::vector<int> BaseListCtrl::ColumnWidths() const {
    std::vector<int> widths;
    for (int column = 0; column < horizontalHeader()->count(); ++column)
        widths.push_back(horizontalHeader()->sectionSize(column));
    return widths;
}

void BaseListCtrl::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateRowHeight();
}

// The direction flips on every click, also when the clicked column is not the one sorted by.
void BaseListCtrl::OnColumnClick(int column) {
    HG_TRACE_CALL();
    CatchAndLog(L"BaseListCtrl::OnColumnClick", [&] {
        RememberSelection();
        Rows().SetSortColumn(column, true);
        Refresh();
    });
}

void BaseListCtrl::UpdateRowHeight() {
    // The font's character height and 4 pixels.
    verticalHeader()->setDefaultSectionSize(QFontInfo(font()).pixelSize() + 4);
}

void BaseListCtrl::ShowSortIndicator() {
    if (sortingOff_)
        return;
    horizontalHeader()->setSortIndicator(Rows().GetSortColumn(),
                                         Rows().IsDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}
