// Files in memory that the code under test writes to, and reading them back.
#pragma once

#include <string>

// A new anonymous in-memory file, open for reading and writing.
int memfile();

// Everything written to fd so far, read from its start.
std::string contents(int fd);
