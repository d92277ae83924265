# Debian's arm64: 64-bit Arm, little-endian.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(merge_triplet aarch64-linux-gnu)
set(merge_qemu qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
