// Reading an ELF file's section table for a .debug_info section of its own.
#include "traceback/DebugSections.hpp"

#include <elf.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kSectionsPerRead = 32;
constexpr std::size_t kNameTableRoom = 4096;

// Async-signal-safe.
bool readAt(int descriptor, void* into, std::size_t bytes, std::uint64_t offset) noexcept {
  // A short read, as at the end of a truncated file, counts as a failure just like an error. pread
  // leaves the descriptor's file position as it was.
  return pread(descriptor, into, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
}

// The section name table, read once; names beyond its first 4 KiB are read
// one by one. Async-signal-safe.
class SectionNames {
 public:
  SectionNames(int descriptor, const Elf64_Shdr& table) noexcept : descriptor_(descriptor), table_(table) {
    held_ = table.sh_size < kNameTableRoom ? table.sh_size : kNameTableRoom;
    // With nothing held, is() reads each name from the file instead.
    if (!readAt(descriptor, names_, held_, table.sh_offset)) held_ = 0;
  }

  bool is(const Elf64_Shdr& section, const char* wanted) const noexcept {
    // The terminating null is compared too, so ".debug_info" takes 12 bytes and a longer name that
    // merely begins with it does not match.
    const std::size_t length = std::strlen(wanted) + 1;
    if (section.sh_name + length > table_.sh_size) return false;
    if (section.sh_name + length <= held_) return std::memcmp(names_ + section.sh_name, wanted, length) == 0;
    char name[32] = {};
    return length <= sizeof name && readAt(descriptor_, name, length, table_.sh_offset + section.sh_name) &&
           std::memcmp(name, wanted, length) == 0;
  }

 private:
  int descriptor_;
  Elf64_Shdr table_;
  std::size_t held_ = 0;
  char names_[kNameTableRoom];
};

// Async-signal-safe.
bool hasDebugInfoSection(int descriptor) noexcept {
  Elf64_Ehdr header;
  // The section header size must match because the table is read straight into Elf64_Shdr arrays.
  // A file with no sections is refused by the last test, as no index is below 0.
  if (!readAt(descriptor, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  Elf64_Shdr table;
  if (!readAt(descriptor, &table, sizeof table, header.e_shoff + header.e_shstrndx * sizeof table)) return false;
  const SectionNames names(descriptor, table);
  Elf64_Shdr sections[kSectionsPerRead];
  for (std::size_t first = 0; first < header.e_shnum; first += kSectionsPerRead) {
    // The last batch may be smaller: 70 sections are read as 32, 32 and 6. Batches keep the buffer
    // on the stack at a fixed size, whatever the file's section count.
    const std::size_t count = header.e_shnum - first < kSectionsPerRead ? header.e_shnum - first : kSectionsPerRead;
    if (!readAt(descriptor, sections, count * sizeof(Elf64_Shdr), header.e_shoff + first * sizeof(Elf64_Shdr)))
      return false;
    for (std::size_t i = 0; i < count; ++i) {
      // Type and size are tested first, so a name is looked up, perhaps with a read of its own,
      // only for a section that has contents in the file.
      if (sections[i].sh_type == SHT_PROGBITS && sections[i].sh_size > 0 && names.is(sections[i], ".debug_info"))
        return true;
    }
  }
  return false;
}

}  // namespace

// Async-signal-safe.
bool carriesOwnDebugInfo(int descriptor) noexcept { return hasDebugInfoSection(descriptor); }
