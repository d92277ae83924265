# Debian's armhf: 32-bit Arm with hardware floating point, little-endian,
# where long, size_t and pointers are 32 bits.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(merge_triplet arm-linux-gnueabihf)
set(merge_qemu qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
