// Stands in for a subsystem library that has no code of its own yet.
