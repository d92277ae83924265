# What every cross build of the tree shares: Debian's cross compiler for
# merge_triplet, libraries and headers from its folder alone, and the built
# programs run under merge_qemu, user-mode qemu, given that folder as the
# root in which the target's loader and C library are found. The C library
# is named to the loader as well: where the target's own C library is also
# installed beside this machine's (Debian's multiarch, as the arm64 package
# test needs), this machine's loader cache points to that one, of another
# version than the cross loader, and a program that starts a thread then
# hangs. The file of each architecture names the two and includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${merge_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${merge_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${merge_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${merge_qemu} -L /usr/${merge_triplet} -E LD_LIBRARY_PATH=/usr/${merge_triplet}/lib)
