#pragma once

#include <vector>

// One step of the archive's schema, from version - 1 to version, in both dialects. A new version
// of the schema is a new step at the end; a step once released never changes.
struct SchemaMigration {
  int version;
  std::vector<const char*> sqlite;
  std::vector<const char*> postgresql;
};

const std::vector<SchemaMigration>& SchemaMigrations();
