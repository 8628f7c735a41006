#pragma once
// The viewer's database commands: the dialogs that create, open and save a
// database around the world's own operations, and closing the map.

namespace kv {

class Karvel;

// Asks for the size, position count, title and item list of a new
// database and makes it the open one (offering to save the open one
// first; when that save fails nothing else happens).
void new_database(Karvel& k);
// Asks for a database name and opens it (offering to save the open one
// first; when that save fails nothing else happens). A name that is not a
// plain file name, a missing map file, a map of another version, a missing
// item list or a damaged file are shown and leave the open database as it
// was.
void open_database(Karvel& k);
// Writes the open database, asking for a name when it has none yet (and
// whether to replace the files of another database of that name). A
// failure is shown with its reason; the database stays open with its
// edits. True when the database was saved.
bool save_database(Karvel& k);
// Releases the map of the open database, shows the no-database title and
// ends any compass trace.
void close_map(Karvel& k);

}  // namespace kv
