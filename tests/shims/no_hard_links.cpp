// Loaded with LD_PRELOAD, makes the program see a file system without hard
// links and without exclusive renames (FAT, exFAT, some network and FUSE
// mounts): link() and linkat() fail with EPERM, renameat2() with EINVAL.
#include <cerrno>

extern "C" {

int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

int renameat2(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}
}
