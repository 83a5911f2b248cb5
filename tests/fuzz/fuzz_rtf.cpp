// RTF into the rich-text box: a log opened alone or inside an experiment.
#include <QTextDocument>

#include <cstdint>

#include "platform/richtext/rich_text_box.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kvfuzz::EnsureApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kv::RichTextBox* box = new kv::RichTextBox;
    try {
        box->SetRtf(kvfuzz::AsText(data, size));
        (void)box->Rtf();  // and written back, as a save would
    } catch (const std::exception&) {
    }
    box->clear();
    return 0;
}
