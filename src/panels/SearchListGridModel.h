#pragma once

#include "model/ReaderControllerInterface.h"
#include "panels/SearchCellTexts.h"

#include <QObject>
#include <QVariantHash>

#include <functional>

class SearchGridTableModel;

// The program's one store of search hits and the data of both result grids.
//
// Searches fill SearchResultDictionary() on their worker (the readers' message searches
// and the contact search; the format is SearchCellTexts'). The grids never read that
// table: showResults(), called by the finish step on the main thread once the worker has
// ended, takes a copy of it, and the grids, hovers and clicks read only that copy. A
// repaint or a hover during the next search thus never meets a table being written.
class SearchListGridModel : public QObject {
    Q_OBJECT
public:
    using SourceProvider = std::function<SearchCellTexts::Source()>;

    explicit SearchListGridModel(QObject* parent = nullptr);
    ~SearchListGridModel() override;

    // The table the searches write; never replaced. Workers write it only between a
    // search's start and its finish step.
    TSearchResultDictionary* SearchResultDictionary() { return &results_; }
    // Main thread: the table as the grids show it from now on.
    void showResults();
    const TSearchResultDictionary& shownResults() const { return shown_; }
    // The shown hit of a grid row (empty for none, e.g. the leave notice -1).
    QVariantHash entryAt(qint64 row) const { return SearchCellTexts::entryAt(shown_, row); }

    // Where the cells look up records and conversations: the reader of the source on screen.
    void setSourceProvider(SourceProvider provider) { source_ = std::move(provider); }
    QString cellText(const QString& table, const QString& column, qint64 row) const;

    SearchGridTableModel* messageGrid() const { return messageGrid_; }
    SearchGridTableModel* contactGrid() const { return contactGrid_; }
    static constexpr int kRowHeight = 18;

private:
    TSearchResultDictionary results_;
    TSearchResultDictionary shown_;
    SourceProvider source_;
    SearchGridTableModel* messageGrid_;
    SearchGridTableModel* contactGrid_;
};
