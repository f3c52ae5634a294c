// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// What a step does beyond its statements, in code, once they have run.
enum class MigrationWork {
  None,
  // Every import's energy records become its votes, and each energy day shows what they decide.
  EnergyVotesOfImports,
};

// One step of the archive's schema, from version - 1 to version, in both dialects. A new version
// of the schema is a new step at the end; a step once released never changes.
struct SchemaMigration {
  int version;
  std::vector<std::string> sqlite;
  std::vector<std::string> postgresql;
  MigrationWork work = MigrationWork::None;
};

const std::vector<SchemaMigration>& SchemaMigrations();

// The version of the schema this program writes: that of the last step.
inline int ArchiveSchemaVersion() { return SchemaMigrations().back().version; }
