#pragma once
// A database file made from an SQL schema file, as scripts/setup-workdir.sh makes the program's.
// For test targets that link SQLite.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testenv {

// False with SQLite's reason in *error when the schema cannot be read or run.
inline bool CreateDatabaseFromSchema(const std::filesystem::path& database, const std::filesystem::path& schemaFile,
                                     std::string* error = nullptr)
{
    std::ifstream in(schemaFile);
    std::stringstream schema;
    schema << in.rdbuf();
    if (!in) {
        if (error != nullptr)
            *error = "cannot read " + schemaFile.string();
        return false;
    }
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && error != nullptr)
        *error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return ok;
}

}  // namespace testenv
