// The guest side of the emulated PC: what a program running on it uses, as it would use
// real hardware and its firmware. Port reads and writes, the video memory window at
// 0xA000, the BIOS video mode set, the DOS vector calls and the interrupt flag. A program
// (the viewer) includes this and pc_scan_codes.h, nothing else of the PC.
#pragma once

#include <cstdint>

struct Pc;

// An interrupt service routine: what an interrupt vector holds.
using InterruptRoutine = void (*)(Pc& pc);

// Port I/O. A word write puts the low byte at port and the high byte at port + 1
// (as the sequencer's index/data pair takes it); a word read does the same in reverse.
void OutPortByte(Pc& pc, uint16_t port, uint8_t value);
void OutPortWord(Pc& pc, uint16_t port, uint16_t value);
uint8_t InPortByte(Pc& pc, uint16_t port);
uint16_t InPortWord(Pc& pc, uint16_t port);

// The video memory window at segment 0xA000.
uint8_t ReadVideoByte(Pc& pc, uint16_t offset);
void WriteVideoByte(Pc& pc, uint16_t offset, uint8_t value);
void WriteVideoWord(Pc& pc, uint16_t offset, uint16_t value);

// CLI / STI. Scan codes fed while interrupts are disabled are delivered on enabling.
void DisableInterrupts(Pc& pc);
void EnableInterrupts(Pc& pc);

// BIOS video service, interrupt 0x10 function 0x00: set video mode (0x13 or 0x03).
void CallBiosSetVideoMode(Pc& pc, uint8_t mode);

// DOS, interrupt 0x21: function 0x35 get vector, function 0x25 set vector.
InterruptRoutine CallDosGetVector(Pc& pc, uint8_t number);
void CallDosSetVector(Pc& pc, uint8_t number, InterruptRoutine routine);
