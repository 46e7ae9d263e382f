// Test hooks of the path resolver: a folder that may not be read (mode 000
// keeps anyone but root out of a folder; tests that run as root deny it
// here), and a device that opens as a file.
#pragma once

// platform_directory_error answers `error` (EACCES) for the host path
// `host_path` and for everything below it; NULL denies nothing again.
void path_test_deny_access(const char* host_path, int error);

// The opens take the character device `host_path` for a regular file, as
// tests take "/dev/full" for a full disk; NULL takes none again.
void path_test_take_device(const char* host_path);
