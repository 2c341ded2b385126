// Version blocks and the ELF files that carry them, from untrusted bytes:
// the input is looked at both as a block and as an ELF image; the version
// section of the latter, when found, is then looked at as a block too.
#include "platform/core/VersionBlock.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char16_t *const Paths[] = {
    u"\\",
    u"",
    u"\\VarFileInfo\\Translation",
    u"\\StringFileInfo",
    u"\\\\StringFileInfo\\\\041604E4",
    u"\\\\StringFileInfo\\\\041604E4\\\\CompanyName",
    u"\\\\StringFileInfo\\\\041604E4\\\\FileDescription",
    u"\\\\StringFileInfo\\\\041604E4\\\\FileVersion",
    u"\\\\StringFileInfo\\\\041604E4\\\\InternalName",
    u"\\\\StringFileInfo\\\\041604E4\\\\LegalCopyright",
    u"\\\\StringFileInfo\\\\041604E4\\\\LegalTradeMarks",
    u"\\\\StringFileInfo\\\\041604E4\\\\OriginalFileName",
    u"\\\\StringFileInfo\\\\041604E4\\\\ProductName",
    u"\\\\StringFileInfo\\\\041604E4\\\\ProductVersion",
    u"\\\\StringFileInfo\\\\041604E4\\\\Comments",
};

void QueryAll(QByteArrayView block)
{
    for (const char16_t *path : Paths) {
        const QStringView p(path);
        if (const std::optional<QByteArrayView> value = VerQueryValueW(block, p)) {
            // Whatever comes back must lie in the block; touch every byte so
            // that the sanitizer sees a bad view.
            if (value->data() < block.data() || value->data() + value->size() > block.data() + block.size())
                std::abort();
            unsigned sum = 0;
            for (char c : *value)
                sum += uchar(c);
            if (sum == 0xFFFFFFFFu)
                std::abort();
        }
        (void)VerQueryString(block, p);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    QueryAll(input);
    if (const std::optional<ElfSectionRange> section = FindVersionSection(input)) {
        if (section->offset > quint64(input.size()) || section->size > quint64(input.size()) - section->offset)
            std::abort();
        QueryAll(input.sliced(qsizetype(section->offset), qsizetype(section->size)));
    }
    return 0;
}
