#pragma once
// The viewer's database commands: the dialogs that create, open and save a
// database around the world's own operations, and closing the map.

namespace kv {

class Karvel;

// Asks for the size, position count, title and item list of a new
// database and makes it the open one (offering to save the open one
// first).
void new_database(Karvel& k);
// Asks for a database name and opens it (offering to save the open one
// first). A missing map file, a map of another version or a missing item
// list are shown and leave the open database as it was.
void open_database(Karvel& k);
// Writes the open database, asking for a name when it has none yet. A
// failure is shown; the database stays open.
void save_database(Karvel& k);
// Releases the map of the open database, shows the no-database title and
// ends any compass trace.
void close_map(Karvel& k);

}  // namespace kv
