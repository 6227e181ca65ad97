// The Mode X display layer.
#include "display.h"

#include <cstring>

#include "pc_guest.h"

uint16_t display_page = 0;
uint16_t draw_page = 16000;
uint8_t PaletteBuffer[768];

namespace {

constexpr uint16_t SequencerPort = 0x3C4;
constexpr uint16_t GraphicsPort = 0x3CE;
constexpr uint16_t CrtcPort = 0x3D4;
constexpr uint16_t AttributePort = 0x3C0;
constexpr uint16_t InputStatus1Port = 0x3DA;

// Reads a register through its data port, keeps the bits of keep, sets those of set.
void ChangeRegister(Pc& pc, uint16_t index_port, uint8_t index, uint8_t keep, uint8_t set) {
  OutPortByte(pc, index_port, index);
  uint8_t value = InPortByte(pc, uint16_t(index_port + 1));
  OutPortByte(pc, uint16_t(index_port + 1), uint8_t((value & keep) | set));
}

void WriteRegister(Pc& pc, uint16_t index_port, uint8_t index, uint8_t value) {
  OutPortWord(pc, index_port, uint16_t(index | value << 8));
}

void ShowStartAddress(Pc& pc, uint16_t page) {
  WriteRegister(pc, CrtcPort, 0x0C, uint8_t(page >> 8));
  WriteRegister(pc, CrtcPort, 0x0D, uint8_t(page & 0xFF));
}

}  // namespace

void ResetDisplayState() {
  display_page = 0;
  draw_page = 16000;
  std::memset(PaletteBuffer, 0, sizeof PaletteBuffer);
}

int SetModeX(Pc& pc) {
  DisableInterrupts(pc);
  ChangeRegister(pc, SequencerPort, 0x04, 0xF5, 0x04);  // chain-4 and odd/even off
  ChangeRegister(pc, GraphicsPort, 0x05, 0xEF, 0x00);   // odd/even reads off
  ChangeRegister(pc, GraphicsPort, 0x06, 0xF5, 0x04);   // 64 KiB at 0xA000, no chaining
  ChangeRegister(pc, CrtcPort, 0x14, 0xBF, 0x00);       // double-word addressing off
  ChangeRegister(pc, CrtcPort, 0x17, 0xDF, 0x40);       // byte addressing
  InPortByte(pc, InputStatus1Port);                     // attribute port expects an index
  OutPortByte(pc, AttributePort, 0x10);                 // Mode Control, display blanked
  OutPortByte(pc, AttributePort, 0x61);
  WriteRegister(pc, SequencerPort, 0x02, 0x0F);         // all four planes
  EnableInterrupts(pc);

  for (uint16_t i = 0; i < 32000; ++i) WriteVideoWord(pc, uint16_t(i * 2), 0);

  DisableInterrupts(pc);
  OutPortByte(pc, AttributePort, 0x33);                 // Horizontal Pixel Panning, display on
  OutPortByte(pc, AttributePort, 0x00);
  WriteRegister(pc, CrtcPort, 0x13, 0x28);              // 80 bytes per row
  ShowStartAddress(pc, display_page);
  EnableInterrupts(pc);
  return 0;
}

void FlipPages(Pc& pc) {
  uint16_t shown = display_page;
  display_page = draw_page;
  draw_page = shown;
  DisableInterrupts(pc);
  InPortByte(pc, InputStatus1Port);
  ShowStartAddress(pc, display_page);
  EnableInterrupts(pc);
}

void CopyBackgroundPage(Pc& pc) {
  ChangeRegister(pc, GraphicsPort, 0x05, 0xFC, 0x01);  // write mode 1: store the latches
  WriteRegister(pc, SequencerPort, 0x02, 0x0F);
  for (uint16_t i = 0; i < 16000; ++i) {
    uint8_t latched = ReadVideoByte(pc, uint16_t(background_page + i));
    WriteVideoByte(pc, uint16_t(draw_page + i), latched);
  }
  ChangeRegister(pc, GraphicsPort, 0x05, 0xFC, 0x00);  // write mode 0
}

void PaletteRamp(uint8_t palette[768], uint16_t start, uint16_t count, uint8_t red1,
                 uint8_t green1, uint8_t blue1, uint8_t red2, uint8_t green2, uint8_t blue2) {
  // The sum is formed in full width, so a start near 65535 cannot wrap into the palette.
  if (count == 0 || uint32_t(start) + count > 256) return;
  const uint8_t from[3] = {red1, green1, blue1};
  const uint8_t to[3] = {red2, green2, blue2};
  for (int c = 0; c < 3; ++c) {
    int16_t step = 0;
    if (from[c] != to[c]) {
      int8_t d = int8_t(uint8_t(to[c] - from[c]));
      step = int16_t(d * 256 / int(count));
    }
    uint16_t accumulator = uint16_t(from[c] * 256 + (step & 0xFF));
    for (int i = 0; i < count; ++i) {
      palette[(start + i) * 3 + c] = uint8_t(accumulator >> 8);
      accumulator = uint16_t(accumulator + step);
    }
  }
}

void SetPalette(Pc& pc, const uint8_t palette[768]) {
  while (InPortByte(pc, InputStatus1Port) & 0x08) {
  }
  while (!(InPortByte(pc, InputStatus1Port) & 0x08)) {
  }
  OutPortByte(pc, 0x3C8, 0);
  for (int i = 0; i < 768; ++i) OutPortByte(pc, 0x3C9, palette[i]);
}
