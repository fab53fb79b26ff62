#pragma once

#include <cstddef>

namespace tallemo {

// Asks the kernel for huge pages in [data, data + size) (the whole 2 MiB pages inside it). A long
// statement's text and line index are written from start to end, and their tens of megabytes then
// cost a few dozen page faults rather than thousands, which is where most of the kernel's share
// of a companion run goes. Nothing happens on other systems or for less than a huge page.
void adviseHugePages(void* data, std::size_t size);

// Has the kernel provide the pages of [data, data + size) (the whole pages inside it) in one call,
// before they are written: taken a page at a time as writing reaches them, each page is a fault
// of its own, and in a virtual machine a fault costs as much as writing dozens of rows. Where the
// call is unknown or fails, the pages come as they are written.
void provideForWriting(void* data, std::size_t size);

} // namespace tallemo
