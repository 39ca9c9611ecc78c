#pragma once

#include <QString>
#include <QStringList>

// How the search page's text becomes a request. In word mode the text is taken as words
// separated by spaces: a message search looks for all of them in the order typed with
// anything between them ("red car" becomes "red%%car", which the readers wrap in "%" for
// SQL LIKE), a contact search for any one of them. Otherwise the text is one piece.
// Widget-free; any thread.
class SearchTextRules {
public:
    // Every run of spaces made one space (pairs replaced until none is left).
    static QString collapseDoubleSpaces(QString text);
    // The text handed to a reader's message search.
    static QString messageSearchText(const QString& text, bool wordMode);
    // The words of a contact search; in word mode split at every single space, empty words
    // included (they match nothing).
    static QStringList contactSearchWords(const QString& text, bool wordMode);
};
