// The files the recorded images were mapped from, as the process's memory
// map tells them: the device and inode of each image's first mapping, and the
// name that file has now. A traceback reads debug information only from the
// very file that is mapped: a name whose file was replaced since, an image
// without a file (the vDSO), a name relative to some working directory are
// never opened in its stead.
#pragma once

// Reads /proc/self/maps once and opens, for every recorded image with a
// file, that same file: by the name the map shows, else through
// /proc/self/map_files or /proc/self/exe, each checked to be the mapped
// device and inode. Async-signal-safe (open, read, fstat, close).
void openImageFiles() noexcept;

// The open descriptor of image `index`'s file, or -1 when none was reached.
// Async-signal-safe.
int imageFileDescriptor(int index) noexcept;

// A name that opens the same file again ("/proc/self/fd/N"), for a reader
// that opens files by name; null when no file was reached. Async-signal-safe.
const char* imageFileName(int index) noexcept;

// The base name of the file image `index` was mapped from, as the map shows
// it, or null. Async-signal-safe.
const char* mappedBaseName(int index) noexcept;

// Closes image `index`'s file once nothing is to be read from it.
// Async-signal-safe.
void closeImageFile(int index) noexcept;
