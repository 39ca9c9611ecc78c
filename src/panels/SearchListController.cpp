/*
 * Creates the search-results model, owned by this controller as its Qt child.
 */
#include "panels/SearchListController.h"

#include "panels/SearchListGridModel.h"

SearchListController::SearchListController(QObject* parent)
    : QObject(parent), mySearchListGridModel_(new SearchListGridModel(this)) {}
