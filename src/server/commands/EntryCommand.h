// `netdisk entry delete FID`: the operator's way to remove one catalogue entry, such as one whose
// stored file is lost for good, which `netdisk check` reports until the entry goes.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>

namespace server {

// `entry delete FID [--root DIR] [--db FILE]`: removes the entry with key FID and then its
// stored file in files/ when there is one, in that order, so that a process that dies between
// the two leaves at worst a file no entry names, never an entry without its file; a file that
// cannot be removed puts the entry back as it was. Says what it did on standard output; ends
// with exit code 1, the reason on standard error, when there is no such entry or it cannot.
// `defaultRoot` is the root `serve` takes by default.
void addEntryCommand(CLI::App& cli, const std::filesystem::path& defaultRoot);

}  // namespace server
