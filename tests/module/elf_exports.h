/*
 * Reads a whole 64-bit ELF file into memory, finds its dynamic symbol table through the section
 * headers and returns the sorted names, so a test can compare them with an exact list.
 */
#pragma once
// The symbols a shared library defines in its dynamic symbol table: what dlsym can reach,
// the same list as `nm -D --defined-only`.

#include <elf.h>

#include <QFile>
#include <QStringList>

#include <cstring>

inline QStringList definedDynamicSymbols(const QString &path)
{
    QFile f(path);
    // The failure comes back as a single entry, so a comparison fails and prints the path.
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read %1>").arg(path)};
    const QByteArray image = f.readAll();
    const char *base = image.constData();
    Elf64_Ehdr eh;
    std::memcpy(&eh, base, sizeof eh);
    auto section = [&](int i) {
        Elf64_Shdr sh;
        // Copied rather than cast, since file offsets need not be aligned.
        std::memcpy(&sh, base + eh.e_shoff + std::size_t(i) * eh.e_shentsize, sizeof sh);
        return sh;
    };
    QStringList names;
    for (int i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr dynsym = section(i);
        if (dynsym.sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table, sh_link is the index of the section holding its names.
        const Elf64_Shdr strtab = section(int(dynsym.sh_link));
        for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= dynsym.sh_size;
             off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, base + dynsym.sh_offset + off, sizeof sym);
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0)
                continue;
            names << QString::fromLatin1(base + strtab.sh_offset + sym.st_name);
        }
    }
    names.sort();
    return names;
}
