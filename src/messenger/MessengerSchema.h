#pragma once

#include <string>
#include <vector>

// The tables of the Messenger working database "fbm.db". The program never creates them
// at run time: the build makes the empty template "fbm" from these statements, and every
// import starts from a fresh copy of it. `id` is the rowid of every table; the writers
// return it as the new row's number and the other tables refer to rows by it.
namespace MessengerSchema {

std::vector<std::string> createStatements();

}  // namespace MessengerSchema
