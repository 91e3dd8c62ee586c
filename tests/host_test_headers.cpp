// The object that carries the host test programs' precompiled headers
// (tests/CMakeLists.txt); it has no code of its own.
