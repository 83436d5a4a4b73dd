// The kpn classes are exported from the built engine module, and the parser's internals are not:
// read from the dynamic symbol table of ostr220_VDX.vdx.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

// Demangled names of the symbols a shared object defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A file that is missing, too short or not ELF gives an empty set, which the caller must treat
  // as a failure.
  if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) return names;
  const char *base = image.data();
  const Elf64_Ehdr *header = reinterpret_cast<const Elf64_Ehdr *>(base);
  // The section table must end inside the file before it is indexed. The count is widened to 64
  // bits before it is multiplied.
  if (header->e_shoff + static_cast<uint64_t>(header->e_shnum) * sizeof(Elf64_Shdr) > image.size()) return names;
  const Elf64_Shdr *sections = reinterpret_cast<const Elf64_Shdr *>(base + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    // For a symbol table sh_link is the index of the section holding its names, so it is checked
    // against the section count before it is used as one.
    if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= header->e_shnum) continue;
    const Elf64_Shdr &strings = sections[sections[i].sh_link];
    const Elf64_Sym *symbols = reinterpret_cast<const Elf64_Sym *>(base + sections[i].sh_offset);
    size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < count; ++k) {
      // Undefined entries are symbols the module imports, and counting them would make a mere use
      // look like an export. A name offset outside the string section is skipped.
      if (symbols[k].st_shndx == SHN_UNDEF || symbols[k].st_name >= strings.sh_size) continue;
      const char *mangled = base + strings.sh_offset + symbols[k].st_name;
      int status = 0;
      char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
      // C functions have no mangled form, so demangling fails for them and the plain name is kept.
      names.insert(status == 0 && demangled ? demangled : mangled);
      // The demangler allocates its result with malloc; the set holds its own copy. Freeing null
      // after a failed demangling does nothing.
      std::free(demangled);
    }
  }
  return names;
}

// Matches from the first character, so an entry may leave out its parameter list:
// kpn::Dom::asString fits the full signature that the demangler prints.
bool AnyStartsWith(const std::set<std::string> &names, const std::string &prefix) {
  for (const std::string &name : names)
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// Matches anywhere in the name, so an internal name is also found behind a namespace or inside a
// parameter list.
bool AnyContains(const std::set<std::string> &names, const std::string &part) {
  for (const std::string &name : names)
    if (name.find(part) != std::string::npos) return true;
  return false;
}

TEST(JsonExportTest, KpnClassesAreInTheModulesDynamicSymbols) {
  std::set<std::string> names = DefinedDynamicSymbols(std::string(OSTR_BIN_DIR) + "/ostr220_VDX.vdx");
  // An empty set would let the checks for internal names pass without having looked at anything,
  // so the test stops here.
  ASSERT_FALSE(names.empty()) << "no dynamic symbols read from ostr220_VDX.vdx";
  for (const char *exported :
       {"kpn::Dom::Dom(char const*)", "kpn::Dom::asString", "kpn::Dom::operator[](unsigned long)",
        "kpn::Dom::operator==(", "kpn::Dom::Null()", "kpn::Dom::FromJson(char const*",
        "kpn::Dom::ToJsonFile(char16_t const*", "kpn::DomReaderJson::FromString(",
        "kpn::DomReaderJson::FromFilename(", "kpn::DomReaderJson::CreateDeserializer(",
        "kpn::DomWriterJson::ToStream(", "kpn::DomWriterJson::ToFilename(", "kpn::JsonParser::FromFile(",
        "kpn::JsonParser::FromStream(", "kpn::JsonParser::FromString(", "kpn::JsonUtils::EscapedString",
        "kpn::JsonUtils::WriteUnescapedString(", "kpn::operator<<(", "kpn::operator>>(",
        "vtable for kpn::IJsonDeserializer", "typeinfo for kpn::IJsonDeserializer"})
    EXPECT_TRUE(AnyStartsWith(names, exported)) << exported;
  for (const char *internal : {"JSON_parser_char", "JSON_parser_end", "NewJsonParser", "JsonToDomDeserializer",
                               "DispatchJsonEvent", "DomAccess"})
    EXPECT_FALSE(AnyContains(names, internal)) << internal;
}

}  // namespace
