#include "library/SchemaShape.h"

#include <vector>

#include "library/LibraryDatabase.h"

namespace nivlet::LibrarySchema {

SchemaShape shapeOf(SQLiteDatabase& connection) {
    SchemaShape shape;
    SQLiteDatabase::Rows rows(connection,
                              "SELECT t.name, c.name FROM pragma_table_list AS t, pragma_table_info(t.name) AS c "
                              "WHERE t.schema = 'main' AND t.type IN ('table', 'virtual') "
                              "AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (rows.next()) shape[rows.text(0).value_or("")].insert(rows.text(1).value_or(""));
    return shape;
}

const SchemaShape& shapeAt(std::int64_t version) {
    static const std::vector<SchemaShape> shapes = [] {
        std::vector<SchemaShape> all;
        SQLiteDatabase memory(":memory:");
        memory.execute("PRAGMA foreign_keys = ON");
        all.push_back(shapeOf(memory));
        for (const auto& step : LibraryDatabase::migrations()) {
            step(memory);
            all.push_back(shapeOf(memory));
        }
        return all;
    }();
    return shapes.at(static_cast<std::size_t>(version));
}

bool fits(const SchemaShape& shape, std::int64_t version) {
    if (version < 0 || version > LibraryDatabase::supportedVersion) return false;
    const SchemaShape& expected = shapeAt(version);
    if (version < LibraryDatabase::supportedVersion) return shape == expected;
    for (const auto& [table, columns] : expected) {
        const auto found = shape.find(table);
        if (found == shape.end()) return false;
        for (const auto& column : columns) {
            if (!found->second.contains(column)) return false;
        }
    }
    return true;
}

}  // namespace nivlet::LibrarySchema
