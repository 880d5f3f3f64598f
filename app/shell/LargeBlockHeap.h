#pragma once

/// Sets the process's heap up for programs that draw with Mesa's software
/// rasteriser. It allocates every texture and frame buffer as one large
/// block that it zeroes and writes once, as the engine does its elevation
/// grids: from fresh mappings of 4 KiB pages that costs a page fault per
/// page, tens of thousands while a panorama loads. Here blocks below 32 MiB
/// come from the heap instead, whose first 512 MiB are reserved at once and
/// marked for transparent huge pages, so one fault maps 2 MiB; freed blocks
/// stay for the next ones. Call it first in `main`, before threads start.
/// Returns false where the heap could not be reserved (the allocator then
/// works as before, apart from the larger blocks it keeps on the heap).
bool prepareLargeBlockHeap();
