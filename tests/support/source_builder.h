// Builds well-formed Tarvo sources (.000) from a short description, for tests, benchmarks,
// fuzz seeds and the shipped sample. Rows, carrier records and blocks are laid out exactly
// as the source reader expects; anything else can be added as raw bytes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace tarvo::testing {

// One source row of 44, 66 or 88 bytes with its markers set.
class RowBuilder {
  public:
    explicit RowBuilder(int length = 44);
    int length() const { return static_cast<int>(bytes_.size()); }

    RowBuilder &set(size_t offset, uint8_t value);
    RowBuilder &set16(size_t offset, uint16_t value);
    // Mode and selections of one system (1 to 3) and bed (0 or 1).
    RowBuilder &needles(int system, int bed, uint8_t mode, uint8_t select_a, uint8_t select_b);
    // Pattern lines of bed 0 and bed 1 (0 = continue from the previous row).
    RowBuilder &lines(uint16_t bed0, uint16_t bed1);
    RowBuilder &steps(int bed, uint8_t bits);  // step bits of bytes 40 / 43
    RowBuilder &carrier_record(uint8_t r);     // byte 3
    RowBuilder &carrier_flags(uint8_t flags);  // byte 4
    RowBuilder &module_call(uint8_t m);        // byte 9 bits 0-4
    // A loop ending at this row: parameter entry k (byte 10) and the 13-bit distance.
    RowBuilder &loop(uint8_t k, uint16_t distance);
    RowBuilder &skip();  // bit 7 of byte 2

    const tarvo::Bytes &bytes() const { return bytes_; }

  private:
    tarvo::Bytes bytes_;
};

// One carrier record of 66 or 98 bytes.
class CarrierRecordBuilder {
  public:
    explicit CarrierRecordBuilder(int size = 66);
    // Main carrier pair of system s (1 to 3): carriers lo and hi (0 = none).
    CarrierRecordBuilder &main_pair(int system, int lo, int hi = 0);
    // Slot j (2 to 8) of system s (1 or 2).
    CarrierRecordBuilder &slot(int system, int j, int lo, int hi = 0);
    CarrierRecordBuilder &set(size_t offset, uint8_t value);
    const tarvo::Bytes &bytes() const { return bytes_; }

  private:
    tarvo::Bytes bytes_;
};

class SourceBuilder {
  public:
    SourceBuilder &raw(const tarvo::Bytes &bytes);
    SourceBuilder &raw(std::initializer_list<uint8_t> bytes);
    // Filler bytes that hold no signature.
    SourceBuilder &junk(size_t count, uint8_t value = 0x11);

    // The main row run, as a row-run block of the F0 (default) or A0 signature variant.
    SourceBuilder &main_run(const std::vector<RowBuilder> &rows, bool a0_variant = false);
    // A module block with `header_units` 16-byte header units ahead of its rows.
    SourceBuilder &module(const std::vector<RowBuilder> &rows, int header_units = 1,
                          bool a0_variant = false);
    // A parameter block whose entry i holds the value values[i - 1] (0 to 99).
    SourceBuilder &parameters(const std::vector<int> &values);
    // A parameter block from 62 raw bytes.
    SourceBuilder &parameters_raw(const tarvo::Bytes &body);
    // A carrier block with the given records (all of one size).
    SourceBuilder &carriers(const std::vector<CarrierRecordBuilder> &records);
    // A pattern block from its block lines, each a list of data bytes.
    SourceBuilder &pattern(const std::vector<tarvo::Bytes> &lines);

    const tarvo::Bytes &bytes() const { return bytes_; }
    void write(const std::string &path) const;

  private:
    tarvo::Bytes bytes_;
};

// The data byte of a pattern block line that gives pixel `upper` (0 to 7, or 15) in the
// upper pixel row and `lower` in the lower one.
uint8_t pattern_byte(int upper, int lower);

// A fresh temporary folder, removed with its contents when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // A path in the folder, with the platform's separator: on Windows only a backslash ends
    // the directory part of the working path.
#ifdef _WIN32
    std::string file(const std::string &name) const {
        return path_ + "\\" + name;
    }
#else
    std::string file(const std::string &name) const {
        return path_ + "/" + name;
    }
#endif

  private:
    std::string path_;
};

tarvo::Bytes read_bytes(const std::string &path);
void write_bytes(const std::string &path, const tarvo::Bytes &bytes);

}  // namespace tarvo::testing
