// The VGA card: planes, latches, sequencer, graphics controller, CRT controller, attribute
// controller, DAC and the retrace clock, plus the BIOS video mode set.
//
// What is emulated, and what is not:
// - Video memory: four planes of 65,536 bytes behind the 64 KiB window at 0xA000. The
//   window is mapped while Graphics Miscellaneous selects 0xA000 (memory map 0 or 1);
//   in text mode (map 3, 0xB800) window writes are dropped and reads give 0xFF.
// - A window read loads the four latches and gives the byte of the plane in Read Map
//   Select (with chain-4 on: plane offset mod 4). Read mode 1 (colour compare) is not
//   emulated.
// - Write mode 0 stores the processor byte in the planes enabled by Map Mask; rotation,
//   set/reset, the logical function and the bit mask are not emulated (in modes 0x13 and
//   Mode X they hold values that leave the byte unchanged). Write mode 1 stores the latches
//   in the enabled planes. Write modes 2 and 3 are not emulated and act as write mode 0.
// - Chain-4 (Sequencer Memory Mode bit 3, on in mode 0x13 until SetModeX clears it): a
//   window access at offset o goes to plane o mod 4 at offset o, as far as Map Mask
//   allows. Odd/even addressing is not emulated.
// - The display (PcReadShownFrame) always reads the unchained layout, 80 bytes a row from the
//   CRT start address; nothing shows a chained frame, since the hosts only look once
//   a start address has been written, which the viewer does after leaving chain-4.
// - DAC: 0x3C8 sets the write index, 0x3C9 takes red, green and blue in turn and moves to
//   the next entry; each byte is kept as sent. The display uses the low 6 bits of each
//   component, as a DAC in 6-bit mode does, so 64 shows as 0.
// - Input Status 1 (0x3DA): reading it sets the attribute flip-flop to expect an index.
//   Bit 3 (vertical retrace) and bit 0 are set during the first RetraceDuration of every
//   1/70 s since power on.
// - The CRT controller's write protection (Vertical Retrace End bit 7) guards indexes 0 to
//   7. Writing Start Address Low (index 0x0D) calls the host's page-shown hook.
// - The BIOS mode set loads the register values the BIOS leaves for the mode. Mode 0x13
//   clears all four planes; mode 0x03 leaves them (no text screen is kept). The DAC is not
//   reloaded: it keeps what it holds.
#include <chrono>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pc_devices.h"

namespace {

constexpr auto RetracePeriod = std::chrono::nanoseconds(1'000'000'000 / 70);
// A little longer than a real card's sync pulse, so that a busy-wait on a loaded host
// still sees it.
constexpr auto RetraceDuration = std::chrono::microseconds(500);

struct ModeRegisters {
  uint8_t sequencer[5];
  uint8_t crtc[25];
  uint8_t graphics[9];
  uint8_t attribute[21];
};

// Register values a VGA holds after the BIOS has set each mode.
constexpr ModeRegisters Mode13Registers = {
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
     0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

constexpr ModeRegisters Mode03Registers = {
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
     0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

bool InVerticalRetrace(const Pc& pc) {
  auto since = std::chrono::steady_clock::now() - pc.power_on;
  return since % RetracePeriod < RetraceDuration;
}

// Keeps the video window's view of the registers in step with them.
void DecodeMemoryAccess(PcVga& vga) {
  vga.window_mapped = ((vga.graphics[6] >> 2) & 3) <= 1;
  vga.chain4 = (vga.sequencer[4] & 0x08) != 0;
  vga.write_latches = (vga.graphics[5] & 3) == 1;
  vga.write_planes = vga.window_mapped ? uint8_t(vga.sequencer[2] & 0x0F) : 0;
  vga.read_plane = vga.graphics[4] & 3;
}

void WriteCrtc(Pc& pc, uint8_t value) {
  PcVga& vga = pc.vga;
  uint8_t index = vga.crtc_index;
  if (index >= sizeof vga.crtc) return;
  if (index <= 7 && (vga.crtc[0x11] & 0x80)) return;  // write-protected timing registers
  vga.crtc[index] = value;
  if (index == 0x0D && pc.on_page_shown) pc.on_page_shown(pc, pc.user);
}

void WriteAttribute(PcVga& vga, uint8_t value) {
  if (vga.attribute_expects_index) {
    vga.attribute_index = value & 0x3F;
  } else {
    uint8_t index = vga.attribute_index & 0x1F;
    if (index < sizeof vga.attribute) vga.attribute[index] = value;
  }
  vga.attribute_expects_index = !vga.attribute_expects_index;
}

void WriteDac(PcVga& vga, uint8_t value) {
  vga.dac[vga.dac_write_index * 3 + vga.dac_component] = value;
  if (++vga.dac_component == 3) {
    vga.dac_component = 0;
    ++vga.dac_write_index;  // wraps from 255 to 0
  }
}

}  // namespace

bool WriteVgaPort(Pc& pc, uint16_t port, uint8_t value) {
  PcVga& vga = pc.vga;
  switch (port) {
    case 0x3C0: WriteAttribute(vga, value); return true;
    case 0x3C4: vga.sequencer_index = value; return true;
    case 0x3C5:
      if (vga.sequencer_index < sizeof vga.sequencer) vga.sequencer[vga.sequencer_index] = value;
      if (vga.sequencer_index == 2)  // Map Mask, written before every pixel drawn
        vga.write_planes = vga.window_mapped ? uint8_t(value & 0x0F) : 0;
      else if (vga.sequencer_index == 4)
        DecodeMemoryAccess(vga);
      return true;
    case 0x3C8: vga.dac_write_index = value; vga.dac_component = 0; return true;
    case 0x3C9: WriteDac(vga, value); return true;
    case 0x3CE: vga.graphics_index = value; return true;
    case 0x3CF:
      if (vga.graphics_index < sizeof vga.graphics) vga.graphics[vga.graphics_index] = value;
      if (vga.graphics_index >= 4 && vga.graphics_index <= 6) DecodeMemoryAccess(vga);
      return true;
    case 0x3D4: vga.crtc_index = value; return true;
    case 0x3D5: WriteCrtc(pc, value); return true;
    default: return false;
  }
}

bool ReadVgaPort(Pc& pc, uint16_t port, uint8_t& value) {
  PcVga& vga = pc.vga;
  switch (port) {
    case 0x3C0: value = vga.attribute_index; return true;
    case 0x3C1: {
      uint8_t index = vga.attribute_index & 0x1F;
      value = index < sizeof vga.attribute ? vga.attribute[index] : 0xFF;
      return true;
    }
    case 0x3C4: value = vga.sequencer_index; return true;
    case 0x3C5:
      value = vga.sequencer_index < sizeof vga.sequencer ? vga.sequencer[vga.sequencer_index] : 0xFF;
      return true;
    case 0x3C8: value = vga.dac_write_index; return true;
    case 0x3CE: value = vga.graphics_index; return true;
    case 0x3CF:
      value = vga.graphics_index < sizeof vga.graphics ? vga.graphics[vga.graphics_index] : 0xFF;
      return true;
    case 0x3D4: value = vga.crtc_index; return true;
    case 0x3D5:
      value = vga.crtc_index < sizeof vga.crtc ? vga.crtc[vga.crtc_index] : 0xFF;
      return true;
    case 0x3DA:
      vga.attribute_expects_index = true;
      value = InVerticalRetrace(pc) ? 0x09 : 0x00;
      return true;
    default: return false;
  }
}

void LoadVideoModeRegisters(PcVga& vga, uint8_t mode) {
  const ModeRegisters& r = mode == 0x13 ? Mode13Registers : Mode03Registers;
  std::memset(vga.sequencer, 0, sizeof vga.sequencer);
  std::memcpy(vga.sequencer, r.sequencer, sizeof r.sequencer);
  std::memcpy(vga.crtc, r.crtc, sizeof vga.crtc);
  std::memcpy(vga.graphics, r.graphics, sizeof vga.graphics);
  std::memcpy(vga.attribute, r.attribute, sizeof vga.attribute);
  vga.sequencer_index = vga.graphics_index = vga.crtc_index = 0;
  vga.attribute_expects_index = true;
  vga.attribute_index = 0x20;  // the BIOS leaves the display on
  vga.video_mode = mode;
  DecodeMemoryAccess(vga);
}

void CallBiosSetVideoMode(Pc& pc, uint8_t mode) {
  if (mode != 0x13 && mode != 0x03) return;  // no other mode is offered
  LoadVideoModeRegisters(pc.vga, mode);
  if (mode == 0x13) std::memset(pc.vga.planes, 0, sizeof pc.vga.planes);
}

uint8_t ReadVideoByte(Pc& pc, uint16_t offset) {
  PcVga& vga = pc.vga;
  if (!vga.window_mapped) return 0xFF;
  vga.latches[0] = vga.planes[0][offset];
  vga.latches[1] = vga.planes[1][offset];
  vga.latches[2] = vga.planes[2][offset];
  vga.latches[3] = vga.planes[3][offset];
  return vga.latches[vga.chain4 ? (offset & 3) : vga.read_plane];
}

void WriteVideoByte(Pc& pc, uint16_t offset, uint8_t value) {
  PcVga& vga = pc.vga;
  unsigned planes = vga.write_planes;
  if (vga.chain4) planes &= 1u << (offset & 3);
  if (planes == 0x0F) {  // all four: clearing a page, copying one through the latches
    if (vga.write_latches) {
      vga.planes[0][offset] = vga.latches[0];
      vga.planes[1][offset] = vga.latches[1];
      vga.planes[2][offset] = vga.latches[2];
      vga.planes[3][offset] = vga.latches[3];
    } else {
      vga.planes[0][offset] = value;
      vga.planes[1][offset] = value;
      vga.planes[2][offset] = value;
      vga.planes[3][offset] = value;
    }
    return;
  }
  for (; planes != 0; planes &= planes - 1) {  // one plane each turn, lowest first
    int p = __builtin_ctz(planes);
    vga.planes[p][offset] = vga.write_latches ? vga.latches[p] : value;
  }
}

void WriteVideoWord(Pc& pc, uint16_t offset, uint16_t value) {
  WriteVideoByte(pc, offset, uint8_t(value & 0xFF));
  WriteVideoByte(pc, uint16_t(offset + 1), uint8_t(value >> 8));
}

uint16_t PcShownStartAddress(const Pc& pc) {
  return uint16_t(pc.vga.crtc[0x0C] << 8 | pc.vga.crtc[0x0D]);
}

void PcReadShownFrame(const Pc& pc, uint8_t indexes[64000]) {
  const PcVga& vga = pc.vga;
  uint16_t start = PcShownStartAddress(pc);
  for (int row = 0; row < 200; ++row) {
    uint8_t* out = indexes + row * 320;
    unsigned first = uint16_t(start + row * 80);
    if (first + 80 > 65536) {  // the row runs past the end of the planes and wraps
      for (int column = 0; column < 320; ++column)
        out[column] = vga.planes[column % 4][uint16_t(first + column / 4)];
      continue;
    }
    const uint8_t* p0 = vga.planes[0] + first;
    const uint8_t* p1 = vga.planes[1] + first;
    const uint8_t* p2 = vga.planes[2] + first;
    const uint8_t* p3 = vga.planes[3] + first;
    int i = 0;
#ifdef __SSE2__
    // Sixteen bytes of each plane make 64 pixels: interleave bytes, then byte pairs.
    for (; i < 80; i += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + i));
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + i));
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + i));
      __m128i ab_low = _mm_unpacklo_epi8(a, b), ab_high = _mm_unpackhi_epi8(a, b);
      __m128i cd_low = _mm_unpacklo_epi8(c, d), cd_high = _mm_unpackhi_epi8(c, d);
      auto* o = reinterpret_cast<__m128i*>(out + 4 * i);
      _mm_storeu_si128(o, _mm_unpacklo_epi16(ab_low, cd_low));
      _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(ab_low, cd_low));
      _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(ab_high, cd_high));
      _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(ab_high, cd_high));
    }
#endif
    for (; i < 80; ++i) {
      out[4 * i] = p0[i];
      out[4 * i + 1] = p1[i];
      out[4 * i + 2] = p2[i];
      out[4 * i + 3] = p3[i];
    }
  }
}

void PcReadShownPalette(const Pc& pc, uint8_t rgb6[768]) {
  for (int i = 0; i < 768; ++i) rgb6[i] = pc.vga.dac[i] & 0x3F;
}

uint8_t PcSpreadDacComponent(uint8_t component) {
  component &= 0x3F;
  return uint8_t(component << 2 | component >> 4);
}

void PcReadShownRgb(const Pc& pc, uint8_t rgb[64000 * 3]) {
  static thread_local uint8_t indexes[64000];
  uint8_t colours[768];
  PcReadShownFrame(pc, indexes);
  for (int i = 0; i < 768; ++i) colours[i] = PcSpreadDacComponent(pc.vga.dac[i]);
  for (int i = 0; i < 64000; ++i) {
    const uint8_t* colour = colours + indexes[i] * 3;
    rgb[i * 3] = colour[0];
    rgb[i * 3 + 1] = colour[1];
    rgb[i * 3 + 2] = colour[2];
  }
}

bool PcInGraphicsMode(const Pc& pc) { return pc.vga.video_mode == 0x13; }
