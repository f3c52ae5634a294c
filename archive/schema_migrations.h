#pragma once

#include <string>
#include <vector>

// One step of the archive's schema, from version - 1 to version, in both dialects. A new version
// of the schema is a new step at the end; a step once released never changes.
struct SchemaMigration {
  int version;
  std::vector<std::string> sqlite;
  std::vector<std::string> postgresql;
};

const std::vector<SchemaMigration>& SchemaMigrations();
