#pragma once

namespace Fast::Renderer3ds {

// One byte run written to a PICA physical address; the display-transfer side defines it.
struct PicaPhysicalMemoryWrite;

}  // namespace Fast::Renderer3ds
