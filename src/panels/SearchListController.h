#pragma once

#include <QObject>

class SearchListGridModel;

// Holds the search results' model for the window; the page itself is the right-hand
// area's. One for the life of the window. Main thread.
class SearchListController : public QObject {
    Q_OBJECT
public:
    explicit SearchListController(QObject* parent = nullptr);

    SearchListGridModel* mySearchListGridModel() const { return mySearchListGridModel_; }

private:
    SearchListGridModel* mySearchListGridModel_;
};
