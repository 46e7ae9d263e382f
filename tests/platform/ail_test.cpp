#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "demo_sounds.h"
#include "image_writers.h"
#include "platform/ail.h"
#include "platform/ail_internal.h"
#include "platform/ail_test.h"
#include "platform/report.h"
#include "platform_support.h"
#include "sound_support.h"

namespace {

constexpr int32_t RATE = AIL_TEST_LOOPBACK_RATE;

// A tenth of a second of a 441 Hz tone at half of full scale.
std::vector<int16_t> tone(int32_t channels = 1, int32_t frames = RATE / 10)
{
    return sound_tone(frames, channels, RATE, 441.0, 0.5);
}

// The library started, with a loopback output, and a folder for sound files.
class SoundLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_state();
        ail_test_set_output(AIL_TEST_OUTPUT_LOOPBACK);
        ASSERT_EQ(AIL_startup(), 1);
        ASSERT_EQ(AIL_waveOutOpen(&driver, nullptr, -1, nullptr), 0);
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override { test_reset_state(); }

    // `bytes` as a file read by the library: its size word, then the bytes.
    uint8_t* read(const std::string& bytes)
    {
        auto* buffer = (uint8_t*)AIL_file_read(dir.write("sound.bin", bytes).c_str(),
                                               AIL_FILE_READ_WITH_SIZE);
        EXPECT_NE(buffer, nullptr) << AIL_last_error();
        return buffer;
    }
    // Playable data of a wave file image (the data of a PCM wave as read).
    const void* playable(const std::string& wave) { return read(wave) + 4; }

    // A 2D channel with `data` attached.
    ail_sample* channel_with(const void* data)
    {
        ail_sample* sample = AIL_allocate_sample_handle(driver);
        EXPECT_NE(sample, nullptr);
        EXPECT_NE(AIL_set_sample_file(sample, data, 0), 0) << AIL_last_error();
        return sample;
    }

    ail_driver* driver = nullptr;
    TempDir dir;
};

// The decoded samples of a decompressor's output (a 16-bit PCM wave image).
std::vector<int16_t> samples_of(const void* wave, uint32_t size)
{
    const uint8_t* bytes = (const uint8_t*)wave;
    std::vector<int16_t> samples((size - 44) / 2);
    std::memcpy(samples.data(), bytes + 44, samples.size() * 2);
    return samples;
}

// A sound file of tests/data/sounds.
std::string sound_fixture(const char* name)
{
    std::string bytes = read_test_data(std::string("sounds/") + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The 16-bit source samples of the fixtures (tests/data/README.md).
std::vector<int16_t> fixture_samples(int32_t channels)
{
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < 64; ++i)
        for (int32_t c = 0; c < channels; ++c)
            samples.push_back((int16_t)(((i + 1) * 4099 + c * 20011) % 65536 - 32768));
    return samples;
}

// A wave file image of the plain float header (tag 3) holding `values`, mono.
std::string float_wave(const std::vector<float>& values)
{
    uint32_t data_bytes = (uint32_t)(values.size() * 4);
    ImageBytes wave;
    wave.raw("RIFF").word(36 + data_bytes).raw("WAVEfmt ").word(16).half(3).half(1);
    wave.word(8000).word(32000).half(4).half(32).raw("data").word(data_bytes);
    for (float value : values)
        wave.real(value);
    return wave.bytes();
}

// The header of a 16-bit PCM wave file image of `data_bytes` bytes of samples.
std::string pcm_wave_header(int32_t channels, int32_t rate, uint32_t data_bytes)
{
    ImageBytes header;
    header.raw("RIFF").word(36 + data_bytes).raw("WAVEfmt ").word(16).half(1);
    header.half((uint16_t)channels).word((uint32_t)rate).word((uint32_t)(rate * 2 * channels));
    header.half((uint16_t)(2 * channels)).half(16).raw("data").word(data_bytes);
    return header.bytes();
}

double rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t sample : samples)
        sum += (double)sample * sample;
    return std::sqrt(sum / (double)samples.size());
}

}  // namespace

TEST_F(SoundLibrary, TellsWaveKindsAndMp3FromTheirBytes)
{
    std::string pcm = sound_wav_pcm(tone(), 1, RATE);
    std::string mp3 = ail_test_mp3_bytes(tone().data(), RATE / 10, 1, RATE);
    ASSERT_FALSE(mp3.empty());
    std::string ms_adpcm = pcm;
    ms_adpcm[20] = 2;  // the format tag of the other ADPCM
    // A chunk of odd length (and its pad byte) before the format chunk.
    std::string listed = pcm.substr(0, 12) + "LIST" + bytes_of({3, 0, 0, 0}) + "abc" +
                         std::string(1, '\0') + pcm.substr(12);
    // The oldest format chunk, of 14 bytes, has no bits per sample: no wave.
    std::string old_format = ImageBytes()
                                 .raw("RIFF")
                                 .word(4 + 8 + 14 + 8 + 2)
                                 .raw("WAVEfmt ")
                                 .word(14)
                                 .halves({1, 1})
                                 .words({8000, 16000})
                                 .half(2)
                                 .raw("data")
                                 .word(2)
                                 .half(0)
                                 .bytes();
    const std::string riff = pcm.substr(0, 12);
    struct {
        const char* what;
        std::string bytes;
        int32_t type;
    } cases[] = {
        {"16-bit PCM", pcm, AIL_FILE_TYPE_PCM_WAV},
        {"the format chunk at the very end", pcm.substr(0, 36), AIL_FILE_TYPE_PCM_WAV},
        {"8-bit PCM", sound_wav_pcm(tone(), 1, RATE, 8), AIL_FILE_TYPE_PCM_WAV},
        {"IMA ADPCM", sound_wav_ima_adpcm(tone(), 1, RATE), AIL_FILE_TYPE_ADPCM_WAV},
        {"MP3", mp3, AIL_FILE_TYPE_MP3},
        {"MP3 after a tag", "ID3" + mp3, AIL_FILE_TYPE_MP3},
        {"a tag's start alone", "ID3", AIL_FILE_TYPE_MP3},
        {"a frame header alone", bytes_of({0xFF, 0xFB, 0x90, 0x00}), AIL_FILE_TYPE_MP3},
        {"a frame header cut", bytes_of({0xFF, 0xFB, 0x90}), AIL_FILE_TYPE_UNKNOWN},
        {"the reserved version", bytes_of({0xFF, 0xEB, 0x90, 0x00}), AIL_FILE_TYPE_UNKNOWN},
        {"layer II", bytes_of({0xFF, 0xFD, 0x90, 0x00}), AIL_FILE_TYPE_UNKNOWN},
        {"no sync", bytes_of({0xFF, 0x7B, 0x90, 0x00}), AIL_FILE_TYPE_UNKNOWN},
        {"a chunk before the format", listed, AIL_FILE_TYPE_PCM_WAV},
        {"a format chunk of 14 bytes", old_format, AIL_FILE_TYPE_UNKNOWN},
        {"other ADPCM", ms_adpcm, AIL_FILE_TYPE_UNKNOWN},
        {"format chunk cut", pcm.substr(0, 30), AIL_FILE_TYPE_UNKNOWN},
        {"chunk longer than the file", pcm.substr(0, 12) + "junk\xff\xff\xff\x7f",
         AIL_FILE_TYPE_UNKNOWN},
        {"text", "hello, world", AIL_FILE_TYPE_UNKNOWN},
        {"nothing", "", AIL_FILE_TYPE_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIL_file_type(c.bytes.data(), (uint32_t)c.bytes.size()), c.type) << c.what;

    // What is refused says why.
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
    } refused[] = {
        {"a format chunk of 14 bytes", old_format, "the data is no wave file and no MP3"},
        {"a chunk longer than the file", riff + "junk\xff\xff\xff\x7f",
         "the data is no wave file and no MP3"},
        {"no chunks", riff, "the data is no wave file and no MP3"},
        {"an odd chunk without its pad byte", riff + "junk" + bytes_of({3, 0, 0, 0}) + "abc",
         "the data is no wave file and no MP3"},
        {"other ADPCM", ms_adpcm, "the wave's format 0x2 is neither PCM, IEEE float nor IMA ADPCM"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(AIL_file_type(r.bytes.data(), (uint32_t)r.bytes.size()), AIL_FILE_TYPE_UNKNOWN)
            << r.what;
        EXPECT_STREQ(AIL_last_error(), r.why) << r.what;
    }
}

// What sound tools write for more than 16 bits, for float and for high
// rates: the extensible header (its sub-format says PCM or float) and the
// plain float one. They play as they stand, sample for sample.
TEST_F(SoundLibrary, ExtensibleAndFloatWavesDecodeToTheirSamples)
{
    std::vector<int16_t> eight_bit;
    for (int32_t i = 0; i < 64; ++i)
        eight_bit.push_back((int16_t)(((i * 37) % 256 - 128) * 256));
    const struct {
        const char* file;
        int32_t channels, rate;
        std::vector<int16_t> samples;
    } cases[] = {
        {"pcm8_96k_ffmpeg.wav", 1, 96000, eight_bit},
        {"pcm16_96k_ffmpeg.wav", 1, 96000, fixture_samples(1)},
        {"pcm24_sox.wav", 1, 8000, fixture_samples(1)},
        {"pcm32_ffmpeg.wav", 2, 8000, fixture_samples(2)},
        {"float32_sox.wav", 2, 8000, fixture_samples(2)},
        {"float32_ffmpeg.wav", 2, 8000, fixture_samples(2)},
        {"float64_ffmpeg.wav", 1, 8000, fixture_samples(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string bytes = sound_fixture(c.file);
        const void* data = playable(bytes);
        ASSERT_EQ(AIL_file_type(data, (uint32_t)bytes.size()), AIL_FILE_TYPE_PCM_WAV)
            << AIL_last_error();
        ail_pcm pcm;
        ASSERT_EQ(ail_decode_playable(data, &pcm), 1) << AIL_last_error();
        EXPECT_EQ(pcm.channels, c.channels);
        EXPECT_EQ(pcm.rate, c.rate);
        EXPECT_EQ(pcm.samples, c.samples);
        AIL_release_sample_handle(channel_with(data));
    }

    // Float beyond full scale clips; it does not wrap round to the other sign.
    // Not a number is silence.
    const void* loud = playable(float_wave({1.5f, -2.0f, 0.5f, -1.0f, 1.0f, NAN}));
    ail_pcm pcm;
    ASSERT_EQ(ail_decode_playable(loud, &pcm), 1) << AIL_last_error();
    EXPECT_EQ(pcm.samples, (std::vector<int16_t>{32767, -32768, 16384, -32768, 32767, 0}));
    ASSERT_EQ(ail_decode_playable(playable(float_wave({0.25f})), &pcm), 1) << AIL_last_error();
    EXPECT_EQ(pcm.samples, std::vector<int16_t>{8192});
    // A float wave longer than the decoder reads at once: every sample, in
    // its order, across the reads.
    std::vector<float> ramp;
    std::vector<int16_t> ramp_samples;
    for (int32_t i = 0; i < 2500; ++i) {
        ramp.push_back((float)(i % 500 - 250) / 256.0f);
        ramp_samples.push_back((int16_t)((i % 500 - 250) * 128));
    }
    ASSERT_EQ(ail_decode_playable(playable(float_wave(ramp)), &pcm), 1) << AIL_last_error();
    EXPECT_EQ(pcm.samples, ramp_samples);

    // Rates from 1 to 384000 frames per second are taken.
    for (uint32_t rate : {1u, 384000u, 384001u}) {
        std::string wave = sound_wav_pcm(tone(), 1, RATE);
        std::memcpy(&wave[24], &rate, 4);
        EXPECT_EQ(ail_decode_playable(playable(wave), &pcm), rate <= 384000 ? 1 : 0) << rate;
        if (rate <= 384000) {
            EXPECT_EQ(pcm.rate, (int32_t)rate);
        }
    }

    // A sub-format other than the standard PCM and float ones, and an
    // extension too short to hold one, are refused with the reason.
    std::string wave = sound_fixture("pcm24_sox.wav");
    size_t fmt = wave.find("fmt ") + 8;
    std::string adpcm = wave, foreign = wave, short_extension = wave;
    adpcm[fmt + 24] = 0x11;
    foreign[fmt + 39] = 0x70;  // the last byte of the sub-format
    short_extension[fmt + 16] = 10;
    for (const std::string& bytes : {adpcm, foreign, short_extension}) {
        EXPECT_EQ(AIL_file_type(bytes.data(), (uint32_t)bytes.size()), AIL_FILE_TYPE_UNKNOWN);
        EXPECT_NE(std::string(AIL_last_error()).find("(extensible header)"), std::string::npos)
            << AIL_last_error();
    }
}

TEST_F(SoundLibrary, ReadsWholeFilesWithTheirSize)
{
    const int files_before = test_open_descriptors();
    auto* buffer = (uint8_t*)AIL_file_read(dir.write("Sounds/Step.WAV", "abcde").c_str(),
                                           AIL_FILE_READ_WITH_SIZE);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(AIL_file_error(), 0);
    uint32_t size;
    std::memcpy(&size, buffer, 4);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string((const char*)buffer + 4, 5), "abcde");
    EXPECT_EQ(test_open_descriptors(), files_before) << "the file is closed once read";
    AIL_mem_free_lock(buffer);

    // Paths of the program's form resolve as every file open does.
    buffer = (uint8_t*)AIL_file_read((dir.path() + "\\sounds\\step.wav").c_str(),
                                     AIL_FILE_READ_WITH_SIZE);
    EXPECT_NE(buffer, nullptr);
    AIL_mem_free_lock(buffer);

    // An empty file is read too.
    buffer = (uint8_t*)AIL_file_read(dir.write("empty.wav", "").c_str(), AIL_FILE_READ_WITH_SIZE);
    ASSERT_NE(buffer, nullptr) << AIL_last_error();
    std::memcpy(&size, buffer, 4);
    EXPECT_EQ(size, 0u);
    AIL_mem_free_lock(buffer);

    // Files are read only into a new buffer with their size.
    int place = 0;
    EXPECT_EQ(AIL_file_read(nullptr, AIL_FILE_READ_WITH_SIZE), nullptr);
    EXPECT_NE(AIL_file_error(), 0);
    EXPECT_EQ(AIL_file_read(dir.file("sounds/step.wav").c_str(), &place), nullptr);
    EXPECT_STREQ(AIL_last_error(), "a file is read only into a new buffer with its size");

    EXPECT_EQ(AIL_file_read(dir.file("missing.wav").c_str(), AIL_FILE_READ_WITH_SIZE), nullptr);
    EXPECT_NE(AIL_file_error(), 0);
    EXPECT_NE(std::string(AIL_last_error()).find("missing.wav"), std::string::npos);

    // A directory, a named pipe (at once), and a file beyond what is read
    // whole (sparse: it takes no disk), are refused before anything is
    // allocated for them.
    dir.write("folder.wav/.keep", "");
    dir.fifo("pipe.wav");  // no one opens its other end
    // Past 4 GB, where a 32-bit size would wrap to a small one; where the
    // process may not make a file that large (a file size limit), one just
    // past the bound stands in.
    std::string huge = dir.write("huge.wav", "abcde");
    void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
    if (truncate(huge.c_str(), (off_t)(1LL << 32) + 5) != 0) {
        ASSERT_EQ(truncate(huge.c_str(), (off_t)268435457), 0);
    }
    signal(SIGXFSZ, was);
    const struct {
        std::string path, why;
    } refused[] = {
        {dir.file("folder.wav"), "is not a file: it is a directory"},
        {dir.file("pipe.wav"), "is not a file: it is a named pipe"},
        {huge, "of 268435456 bytes at most"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(AIL_file_read(r.path.c_str(), AIL_FILE_READ_WITH_SIZE), nullptr);
        EXPECT_NE(AIL_file_error(), 0);
        EXPECT_NE(std::string(AIL_last_error()).find(r.why), std::string::npos) << AIL_last_error();
    }
}

TEST_F(SoundLibrary, DecompressesImaAdpcmCloseToTheOriginal)
{
    std::vector<int16_t> original = tone(2, 3000);
    uint8_t* file = read(sound_wav_ima_adpcm(original, 2, RATE));
    ail_sound_info info;
    ASSERT_NE(AIL_WAV_info(file + 4, &info), 0);
    EXPECT_EQ(info.format, 0x11);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, (uint32_t)RATE);
    EXPECT_EQ(info.bits, 4);
    EXPECT_EQ(info.block_size, 512u);
    EXPECT_EQ(info.data_ptr, file + 4);
    uint32_t file_size;
    std::memcpy(&file_size, file, 4);
    EXPECT_EQ(info.data_len, file_size);
    void* out = nullptr;
    uint32_t size = 0;
    ASSERT_NE(AIL_decompress_ADPCM(&info, &out, &size), 0) << AIL_last_error();
    AIL_mem_free_lock(file);

    EXPECT_EQ(AIL_file_type(out, size), AIL_FILE_TYPE_PCM_WAV);
    EXPECT_EQ(std::string((const char*)out, 44), pcm_wave_header(2, RATE, size - 44));
    std::vector<int16_t> decoded = samples_of(out, size);
    // Whole blocks: the last one is filled up with silence.
    ASSERT_GE(decoded.size(), original.size());
    std::vector<int16_t> error(original.size());
    for (size_t i = 0; i < original.size(); ++i)
        error[i] = (int16_t)(decoded[i] - original[i]);
    EXPECT_LT(rms(error), rms(original) / 20) << "ADPCM keeps the tone within 5%";
    AIL_mem_free_lock(out);
}

TEST_F(SoundLibrary, DecompressesMp3FromMemory)
{
    std::vector<int16_t> original = tone(1, RATE / 2);
    std::string mp3 = ail_test_mp3_bytes(original.data(), RATE / 2, 1, RATE);
    ASSERT_FALSE(mp3.empty());
    int32_t progress_calls = 0;
    static int32_t* calls = &progress_calls;
    void* out = nullptr;
    uint32_t size = 0;
    ASSERT_NE(AIL_decompress_ASI(mp3.data(), (uint32_t)mp3.size(), "mp3", &out, &size,
                                 [](uint32_t, uint32_t) -> int32_t { return ++*calls; }),
              0)
        << AIL_last_error();
    EXPECT_GT(progress_calls, 0);
    EXPECT_EQ(std::string((const char*)out, 44), pcm_wave_header(1, RATE, size - 44));
    std::vector<int16_t> decoded = samples_of(out, size);
    // The encoder adds a little lead-in and padding.
    EXPECT_GE(decoded.size(), original.size());
    EXPECT_LT(decoded.size(), original.size() + (size_t)RATE / 5);
    EXPECT_NEAR(rms(decoded), rms(original), rms(original) / 10);
    AIL_mem_free_lock(out);

    // A progress callback that answers 0 abandons the decompression.
    EXPECT_EQ(AIL_decompress_ASI(mp3.data(), (uint32_t)mp3.size(), "mp3", &out, nullptr,
                                 [](uint32_t, uint32_t) -> int32_t { return 0; }),
              0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(SoundLibrary, RefusesWhatItCannotDecodeWithAReason)
{
    std::string junk(600, '\x55');
    std::string adpcm = sound_wav_ima_adpcm(tone(), 1, RATE);
    std::string pcm = sound_wav_pcm(tone(), 1, RATE);
    std::string three_channels = sound_wav_pcm(tone(3), 3, RATE);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(AIL_decompress_ASI(junk.data(), (uint32_t)junk.size(), "mp3", &out, nullptr, nullptr),
              0);
    EXPECT_EQ(out, nullptr);
    EXPECT_STRNE(AIL_last_error(), "");
    EXPECT_EQ(AIL_decompress_ASI(pcm.data(), (uint32_t)pcm.size(), "ogg", &out, nullptr, nullptr),
              0);
    std::string mp3 = ail_test_mp3_bytes(tone().data(), RATE / 10, 1, RATE);
    EXPECT_EQ(
        AIL_decompress_ASI(mp3.data(), (uint32_t)mp3.size(), "mp3", nullptr, nullptr, nullptr), 0)
        << "nowhere to put the result";
    EXPECT_NE(std::string(AIL_last_error()).find("ogg"), std::string::npos);

    // ADPCM cut in its data, ADPCM that is PCM, and a header only.
    struct {
        const char* what;
        std::string bytes;
    } waves[] = {{"PCM as ADPCM", pcm}, {"header only", adpcm.substr(0, 60)}};
    for (const auto& c : waves) {
        uint8_t* file = read(c.bytes);
        ail_sound_info info;
        AIL_WAV_info(file + 4, &info);
        EXPECT_EQ(AIL_decompress_ADPCM(&info, &out, nullptr), 0) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        AIL_mem_free_lock(file);
    }
    uint8_t* pcm_file = read(pcm);
    ail_sound_info pcm_info;
    ASSERT_NE(AIL_WAV_info(pcm_file + 4, &pcm_info), 0);
    EXPECT_EQ(AIL_decompress_ADPCM(&pcm_info, &out, nullptr), 0);
    EXPECT_NE(std::string(AIL_last_error()).find("the data is no IMA ADPCM wave"),
              std::string::npos)
        << AIL_last_error();
    EXPECT_EQ(AIL_WAV_info(pcm_file + 4, nullptr), 0) << "nowhere to tell it";
    AIL_mem_free_lock(pcm_file);
    // No wave, or no data, to decompress.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(AIL_decompress_ADPCM(nullptr, &out, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_STREQ(AIL_last_error(), "no ADPCM wave to decompress");
    ail_sound_info no_data = {};
    EXPECT_EQ(AIL_decompress_ADPCM(&no_data, &out, nullptr), 0);
    EXPECT_STREQ(AIL_last_error(), "no ADPCM wave to decompress");
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(AIL_decompress_ASI(nullptr, 0, "mp3", &out, nullptr, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_STREQ(AIL_last_error(), "no MP3 data to decompress");
    ail_sound_info info;
    EXPECT_EQ(AIL_WAV_info(junk.data(), &info), 0) << "not a buffer of the library";
    EXPECT_NE(std::string(AIL_last_error()).find("no buffer of the sound library"),
              std::string::npos);
    uint8_t* junk_file = read(junk);
    EXPECT_EQ(AIL_WAV_info(junk_file + 4, &info), 0);
    EXPECT_NE(std::string(AIL_last_error()).find("no wave file"), std::string::npos);
    // The byte past a buffer's end is no longer in it.
    EXPECT_EQ(AIL_WAV_info(junk_file + 4 + junk.size(), &info), 0);
    EXPECT_NE(std::string(AIL_last_error()).find("no buffer of the sound library"),
              std::string::npos);
    uint8_t* adpcm_file = read(adpcm);
    ASSERT_NE(AIL_WAV_info(adpcm_file + 4, &info), 0);
    EXPECT_EQ(AIL_decompress_ADPCM(&info, nullptr, nullptr), 0) << "nowhere to put the result";
    AIL_mem_free_lock(adpcm_file);
    AIL_mem_free_lock(junk_file);

    // Channels come only from the open output.
    int other = 0;
    EXPECT_EQ(AIL_allocate_sample_handle(reinterpret_cast<ail_driver*>(&other)), nullptr);

    // Playable data must be PCM of one or two channels.
    ail_sample* sample = AIL_allocate_sample_handle(driver);
    EXPECT_EQ(AIL_set_sample_file(sample, playable(three_channels), 0), 0);
    EXPECT_NE(std::string(AIL_last_error()).find("3 channels"), std::string::npos);
    std::string fast = sound_wav_pcm(tone(), 1, RATE);
    const uint32_t too_fast = 400000;
    std::memcpy(&fast[24], &too_fast, 4);
    EXPECT_EQ(AIL_set_sample_file(sample, playable(fast), 0), 0);
    EXPECT_NE(std::string(AIL_last_error()).find("a rate of 400000 frames per second"),
              std::string::npos)
        << AIL_last_error();
    EXPECT_EQ(AIL_set_sample_file(sample, playable(adpcm), 0), 0);
    int local = 0;
    EXPECT_EQ(AIL_set_sample_file(sample, &local, 0), 0);
    EXPECT_NE(
        std::string(AIL_last_error()).find("the sample data is no buffer of the sound library"),
        std::string::npos);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);
}

TEST_F(SoundLibrary, SamplesPlayToTheirEndAndReportDone)
{
    std::vector<int16_t> original = tone();
    std::string adpcm = sound_wav_ima_adpcm(original, 1, RATE);
    uint8_t* adpcm_file = read(adpcm);
    ail_sound_info info;
    AIL_WAV_info(adpcm_file + 4, &info);
    void* decompressed = nullptr;
    ASSERT_NE(AIL_decompress_ADPCM(&info, &decompressed, nullptr), 0);
    struct {
        const char* what;
        const void* data;
        int32_t frames;
    } cases[] = {
        {"PCM", playable(sound_wav_pcm(original, 1, RATE)), RATE / 10},
        {"8-bit PCM", playable(sound_wav_pcm(original, 1, RATE, 8)), RATE / 10},
        {"stereo PCM", playable(sound_wav_pcm(tone(2), 2, RATE)), RATE / 10},
        {"IMA ADPCM", decompressed, SOUND_IMA_ADPCM_BLOCK_FRAMES * 5},
    };
    for (const auto& c : cases) {
        ail_sample* sample = channel_with(c.data);
        EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE) << "attached, not started";
        AIL_start_sample(sample);
        EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_PLAYING) << c.what;
        channel_energy playing = sound_energy(render_sound(c.frames - 200));
        EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_PLAYING) << c.what;
        render_sound(400);
        EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE) << c.what;
        channel_energy after = sound_energy(render_sound(1000));
        // A half-scale sine (mean square 1/8), centred: both sides hear it
        // alike, each at about half its power.
        EXPECT_GT(playing.total(), 0.06) << c.what;
        EXPECT_NEAR(playing.left, playing.right, 0.01) << c.what;
        EXPECT_EQ(after.total(), 0.0) << c.what;
        AIL_release_sample_handle(sample);
    }
}

TEST_F(SoundLibrary, ALoopCountPlaysThatManyTimesAndZeroLoopsUntilEnded)
{
    const int32_t frames = RATE / 10;
    ail_sample* sample = channel_with(playable(sound_wav_pcm(tone(1, frames), 1, RATE)));
    AIL_set_sample_loop_count(sample, 3);
    AIL_start_sample(sample);
    render_sound(3 * frames - 100);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_PLAYING) << "in the third play";
    EXPECT_GT(sound_energy(render_sound(90)).total(), 0.05);
    render_sound(20);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);

    // The count stays for the next start; 0 repeats until the channel ends.
    AIL_start_sample(sample);
    render_sound(3 * frames + 10);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);
    AIL_set_sample_loop_count(sample, 0);
    AIL_start_sample(sample);
    render_sound(20 * frames);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_PLAYING);
    AIL_end_sample(sample);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);
    EXPECT_LT(sound_energy(render_sound(1000), 100).total(), 1e-6);

    // Back to one play after looping; a start while playing starts over.
    AIL_set_sample_loop_count(sample, 1);
    AIL_start_sample(sample);
    render_sound(frames / 2);
    AIL_start_sample(sample);
    render_sound(frames - 100);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_PLAYING);
    render_sound(200);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);
}

TEST_F(SoundLibrary, PanAndVolumeShapeTheEnergy)
{
    struct {
        const char* what;
        int32_t channels, pan;
        bool pan_first;  // panned before the sound is attached
    } cases[] = {
        {"mono, left", 1, 0, false},
        {"mono, right", 1, 127, false},
        {"stereo, left", 2, 0, false},
        {"stereo, right", 2, 127, false},
        {"stereo, left, panned first", 2, 0, true},
    };
    auto check = [&](const char* what) {
        for (const auto& c : cases) {
            ail_sample* sample = AIL_allocate_sample_handle(driver);
            if (c.pan_first)
                AIL_set_sample_pan(sample, c.pan);
            ASSERT_NE(AIL_set_sample_file(
                          sample, playable(sound_wav_pcm(tone(c.channels), c.channels, RATE)), 0),
                      0);
            if (!c.pan_first)
                AIL_set_sample_pan(sample, c.pan);
            AIL_start_sample(sample);
            channel_energy energy = sound_energy(render_sound(RATE / 20), 100);
            double near = c.pan ? energy.right : energy.left;
            double far = c.pan ? energy.left : energy.right;
            EXPECT_GT(near, 0.1) << what << ", " << c.what;
            EXPECT_LT(far, near / 20) << what << ", " << c.what;
            AIL_release_sample_handle(sample);
        }
    };
    check("listener unmoved");
    // 2D channels sound around the listener wherever it is and whichever
    // way it faces.
    ail_provider_cursor cursor = 0;
    ail_provider* provider = nullptr;
    const char* name = nullptr;
    ASSERT_NE(AIL_enumerate_3D_providers(&cursor, &provider, &name), 0);
    ASSERT_EQ(AIL_open_3D_provider(provider), AIL_3D_NO_ERROR);
    ail_listener* listener = AIL_open_3D_listener(provider);
    AIL_set_3D_position(listener, 1000.0f, 0.0f, 0.0f);
    AIL_set_3D_orientation(listener, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    check("listener moved and turned");

    // Stereo keeps both channels: opposite ones do not cancel.
    std::vector<int16_t> opposite = tone(2);
    for (size_t i = 1; i < opposite.size(); i += 2)
        opposite[i] = (int16_t)-opposite[i];
    ail_sample* both = channel_with(playable(sound_wav_pcm(opposite, 2, RATE)));
    AIL_start_sample(both);
    EXPECT_GT(sound_energy(render_sound(RATE / 20), 100).total(), 0.06);
    AIL_release_sample_handle(both);

    // Volume scales the amplitude: half the volume, a quarter of the energy.
    const void* data = playable(sound_wav_pcm(tone(1, RATE), 1, RATE));
    ail_sample* full = channel_with(data);
    AIL_start_sample(full);
    double full_energy = sound_energy(render_sound(RATE / 20), 100).total();
    AIL_end_sample(full);
    ail_sample* half = channel_with(data);
    AIL_set_sample_volume(half, 127 / 2);
    AIL_start_sample(half);
    EXPECT_NEAR(sound_energy(render_sound(RATE / 20), 100).total() / full_energy,
                (63.0 / 127) * (63.0 / 127), 0.02);
    AIL_set_sample_volume(half, 0);
    render_sound(200);
    EXPECT_LT(sound_energy(render_sound(RATE / 20), 100).total(), 1e-6);

    // A channel set up again plays at full volume, centred, once.
    const int32_t frames = RATE / 10;
    ail_sample* reused = channel_with(data);
    AIL_set_sample_volume(reused, 0);
    AIL_set_sample_pan(reused, 0);
    AIL_set_sample_loop_count(reused, 0);
    AIL_start_sample(reused);
    AIL_init_sample(reused);
    EXPECT_EQ(AIL_sample_status(reused), (uint32_t)AIL_SAMPLE_DONE) << "set up again, it stops";
    ASSERT_NE(AIL_set_sample_file(reused, playable(sound_wav_pcm(tone(1, frames), 1, RATE)), 0), 0);
    AIL_start_sample(reused);
    channel_energy energy = sound_energy(render_sound(frames - 200), 100);
    EXPECT_GT(energy.total(), 0.06);
    EXPECT_NEAR(energy.left, energy.right, 0.01);
    render_sound(400);
    EXPECT_EQ(AIL_sample_status(reused), (uint32_t)AIL_SAMPLE_DONE);
}

TEST_F(SoundLibrary, ThreeDSamplesSoundFromWhereTheyAreAndFadeWithDistance)
{
    ail_provider_cursor cursor = 0;
    ail_provider* provider = nullptr;
    const char* name = nullptr;
    ASSERT_NE(AIL_enumerate_3D_providers(&cursor, &provider, &name), 0);
    EXPECT_STRNE(name, "");
    EXPECT_EQ(AIL_enumerate_3D_providers(&cursor, &provider, &name), 0) << "one provider";
    ASSERT_EQ(AIL_open_3D_provider(provider), AIL_3D_NO_ERROR);
    ail_listener* listener = AIL_open_3D_listener(provider);
    ASSERT_NE(listener, nullptr);
    // A stereo sound plays mixed down to mono.
    const void* data = playable(sound_wav_pcm(tone(2, RATE), 2, RATE));

    auto heard = [&](float x, float y, float z, float near = 10.0f, const void* sound = nullptr) {
        ail_3d_sample* sample = AIL_allocate_3D_sample_handle(provider);
        EXPECT_NE(AIL_set_3D_sample_file(sample, sound ? sound : data), 0) << AIL_last_error();
        AIL_set_3D_sample_float_distances(sample, 200.0f, near, 200.0f, near);
        AIL_set_3D_position(sample, x, y, z);
        AIL_start_3D_sample(sample);
        EXPECT_EQ(AIL_3D_sample_status(sample), (uint32_t)AIL_SAMPLE_PLAYING);
        channel_energy energy = sound_energy(render_sound(RATE / 20), 100);
        AIL_release_3D_sample_handle(sample);
        return energy;
    };
    // The listener faces the world's z with y up: x is to its right.
    channel_energy right = heard(5.0f, 0.0f, 0.0f);
    channel_energy left = heard(-5.0f, 0.0f, 0.0f);
    EXPECT_GT(right.right, 3 * right.left);
    EXPECT_GT(left.left, 3 * left.right);
    channel_energy ahead = heard(0.0f, 0.0f, 5.0f);
    EXPECT_NEAR(ahead.left, ahead.right, ahead.total() / 20);
    // Full within 10 metres, linear to silence at 200: at 105, half the
    // amplitude.
    EXPECT_NEAR(heard(0.0f, 0.0f, 105.0f).total() / ahead.total(), 0.25, 0.03);
    EXPECT_LT(heard(0.0f, 0.0f, 250.0f).total(), 1e-6);
    // Full within the near distance, however far that is.
    EXPECT_NEAR(heard(0.0f, 0.0f, 100.0f, 100.0f).total() / ahead.total(), 1.0, 0.05);
    // The mix down is the mean of the two channels: opposite ones cancel.
    std::vector<int16_t> opposite = tone(2, RATE);
    for (size_t i = 1; i < opposite.size(); i += 2)
        opposite[i] = (int16_t)-opposite[i];
    EXPECT_LT(heard(0.0f, 0.0f, 5.0f, 10.0f, playable(sound_wav_pcm(opposite, 2, RATE))).total(),
              1e-6);

    // Only the listener moves and turns the listener.
    AIL_set_3D_position(static_cast<ail_listener*>(nullptr), 0.0f, 0.0f, 1000.0f);
    AIL_set_3D_orientation(static_cast<ail_listener*>(nullptr), 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    channel_energy still = heard(5.0f, 0.0f, 0.0f);
    EXPECT_NEAR(still.right, right.right, right.total() / 20);
    EXPECT_NEAR(still.left, right.left, right.total() / 20);

    // Turning the listener to face the world's x puts the same source ahead.
    AIL_set_3D_orientation(listener, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    channel_energy turned = heard(5.0f, 0.0f, 0.0f);
    EXPECT_NEAR(turned.left, turned.right, turned.total() / 20);
    // Closed, or opened again, the listener is back where it started.
    AIL_set_3D_position(listener, 0.0f, 0.0f, 1000.0f);
    AIL_close_3D_listener(listener);
    right = heard(5.0f, 0.0f, 0.0f);
    EXPECT_GT(right.right, 3 * right.left);
    AIL_set_3D_position(listener, 0.0f, 0.0f, 1000.0f);
    AIL_set_3D_orientation(listener, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    ASSERT_EQ(AIL_open_3D_listener(provider), listener);
    right = heard(5.0f, 0.0f, 0.0f);
    EXPECT_GT(right.right, 3 * right.left);

    // 3D channels play once, mono and stereo sounds alike, to their end.
    const int32_t frames = RATE / 10;
    for (int32_t channels : {1, 2}) {
        ail_3d_sample* sample = AIL_allocate_3D_sample_handle(provider);
        ASSERT_NE(AIL_set_3D_sample_file(
                      sample, playable(sound_wav_pcm(tone(channels, frames), channels, RATE))),
                  0);
        AIL_set_3D_position(sample, 0.0f, 0.0f, 5.0f);
        AIL_start_3D_sample(sample);
        EXPECT_GT(sound_energy(render_sound(frames - 200)).total(), 0.03) << channels;
        EXPECT_EQ(AIL_3D_sample_status(sample), (uint32_t)AIL_SAMPLE_PLAYING) << channels;
        render_sound(400);
        EXPECT_EQ(AIL_3D_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE) << channels;
        AIL_release_3D_sample_handle(sample);
    }
    AIL_close_3D_listener(listener);
    AIL_close_3D_provider(provider);
}

TEST_F(SoundLibrary, GivingBackABufferStopsTheChannelsThatPlayIt)
{
    uint8_t* file = read(sound_wav_pcm(tone(1, RATE), 1, RATE));
    ail_sample* sample = channel_with(file + 4);
    AIL_set_sample_loop_count(sample, 0);
    AIL_start_sample(sample);
    render_sound(100);
    AIL_mem_free_lock(file);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);
    EXPECT_EQ(sound_energy(render_sound(1000), 200).total(), 0.0);
    AIL_start_sample(sample);  // nothing attached any more
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);

    // What the library never gave out is reported and left alone.
    static std::vector<std::string> reports;
    reports.clear();
    platform_set_report_sink([](platform_report_kind kind, const char*, long, const char* text) {
        reports.push_back(std::string(kind == PLATFORM_REPORT_ERROR ? "error: " : "") + text);
    });
    int local = 0;
    AIL_mem_free_lock(&local);
    platform_set_report_sink(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("error: AIL_mem_free_lock: ", 0), 0u);
    EXPECT_NE(reports[0].find("is no buffer of the sound library."), std::string::npos);
}

// Giving back one buffer lets go of its own sound and of no other: the
// sound decoded after it still plays.
TEST_F(SoundLibrary, GivingBackABufferLeavesTheOtherSoundsPlayable)
{
    uint8_t* first = read(sound_wav_pcm(tone(), 1, RATE));
    uint8_t* second = read(sound_wav_pcm(tone(), 1, RATE));
    // Both decoded, the first before the second; the channel then holds the
    // first, so nothing holds the second.
    ail_sample* sample = channel_with(first + 4);
    ASSERT_NE(AIL_set_sample_file(sample, second + 4, 0), 0);
    ASSERT_NE(AIL_set_sample_file(sample, first + 4, 0), 0);
    AIL_mem_free_lock(first);

    ASSERT_NE(AIL_set_sample_file(sample, second + 4, 0), 0) << AIL_last_error();
    AIL_start_sample(sample);
    EXPECT_GT(sound_energy(render_sound(RATE / 20)).total(), 0.06);
    AIL_release_sample_handle(sample);
}

TEST(SoundLibraryLifecycle, StartsOnceAndFailsToOpenWithoutAnOutput)
{
    test_reset_state();
    EXPECT_EQ(AIL_startup(), 1);
    EXPECT_EQ(AIL_startup(), 0) << "already started";
    ail_driver* driver = reinterpret_cast<ail_driver*>(1);
    EXPECT_NE(AIL_waveOutOpen(&driver, nullptr, -1, nullptr), 0);
    EXPECT_EQ(driver, nullptr);
    EXPECT_STRNE(AIL_last_error(), "");
    EXPECT_EQ(AIL_allocate_sample_handle(driver), nullptr);
    EXPECT_NE(std::string(AIL_last_error()).find("no digital output is open"), std::string::npos);
    // Of the preferences, the channel count alone is told: 32 unless a test
    // asks for another.
    EXPECT_EQ(AIL_get_preference(AIL_PREFERENCE_MIXER_CHANNELS), 32);
    EXPECT_EQ(AIL_get_preference(AIL_PREFERENCE_MIXER_CHANNELS + 1), 0);

    ail_test_set_output(AIL_TEST_OUTPUT_LOOPBACK);
    AIL_waveOutClose(nullptr);  // nothing open: nothing happens
    EXPECT_NE(AIL_waveOutOpen(nullptr, nullptr, -1, nullptr), 0) << "nowhere to put the output";
    ASSERT_EQ(AIL_waveOutOpen(&driver, nullptr, -1, nullptr), 0);
    // Closing what is not the output leaves the output open.
    AIL_waveOutClose(nullptr);
    AIL_waveOutClose(reinterpret_cast<ail_driver*>(&driver));
    ail_sample* kept = AIL_allocate_sample_handle(driver);
    EXPECT_NE(kept, nullptr);
    AIL_release_sample_handle(kept);
    ail_driver* second = nullptr;
    EXPECT_NE(AIL_waveOutOpen(&second, nullptr, -1, nullptr), 0) << "one output at a time";
    EXPECT_NE(std::string(AIL_last_error()).find("already open"), std::string::npos);
    ail_test_set_channel_count(3);
    ASSERT_EQ(AIL_get_preference(AIL_PREFERENCE_MIXER_CHANNELS), 3);
    // Channels still held when the output closes stay harmless handles until
    // they are released.
    ail_sample* sample = AIL_allocate_sample_handle(driver);
    ASSERT_NE(sample, nullptr);
    AIL_waveOutClose(driver);
    AIL_start_sample(sample);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);
    AIL_release_sample_handle(sample);
    AIL_shutdown();
    EXPECT_STRNE(AIL_last_error(), "");
    EXPECT_EQ(AIL_startup(), 1) << "started afresh";
    EXPECT_STREQ(AIL_last_error(), "") << "a start clears the last error";
    test_reset_state();
}

// 3D channels come from the provider while it is open; closing the output
// closes the provider, which must be opened again on the next output.
TEST_F(SoundLibrary, The3DProviderGivesChannelsOnlyWhileItIsOpen)
{
    ail_provider_cursor cursor = 0;
    ail_provider* provider = nullptr;
    const char* name = nullptr;
    ASSERT_NE(AIL_enumerate_3D_providers(&cursor, &provider, &name), 0);
    auto refused = [&](const char* why) {
        EXPECT_EQ(AIL_allocate_3D_sample_handle(provider), nullptr);
        EXPECT_NE(std::string(AIL_last_error()).find(why), std::string::npos) << AIL_last_error();
    };
    refused("the 3D provider is not open");
    EXPECT_NE(AIL_open_3D_provider(nullptr), AIL_3D_NO_ERROR);
    EXPECT_EQ(AIL_open_3D_listener(provider), nullptr);
    EXPECT_STREQ(AIL_last_error(), "the 3D provider is not open");

    ASSERT_EQ(AIL_open_3D_provider(provider), AIL_3D_NO_ERROR);
    ail_3d_sample* sample = AIL_allocate_3D_sample_handle(provider);
    EXPECT_NE(sample, nullptr);
    AIL_release_3D_sample_handle(sample);
    AIL_close_3D_provider(provider);
    refused("the 3D provider is not open");

    ASSERT_EQ(AIL_open_3D_provider(provider), AIL_3D_NO_ERROR);
    AIL_waveOutClose(driver);
    EXPECT_NE(AIL_open_3D_provider(provider), AIL_3D_NO_ERROR);
    EXPECT_NE(std::string(AIL_last_error()).find("needs an open digital output"),
              std::string::npos);
    ASSERT_EQ(AIL_waveOutOpen(&driver, nullptr, -1, nullptr), 0);
    refused("the 3D provider is not open");
}

// Calls on no channel at all do nothing and report nothing playing.
TEST_F(SoundLibrary, NullChannelsAreHarmless)
{
    ail_sample* sample = nullptr;
    ail_3d_sample* sample_3d = nullptr;
    int local = 0;
    EXPECT_EQ(AIL_set_sample_file(sample, &local, 0), 0);
    EXPECT_EQ(AIL_set_3D_sample_file(sample_3d, &local), 0);
    AIL_init_sample(sample);
    AIL_set_sample_loop_count(sample, 2);
    AIL_set_3D_sample_loop_count(sample_3d, 2);
    AIL_set_sample_volume(sample, 10);
    AIL_set_3D_sample_volume(sample_3d, 10);
    AIL_set_sample_pan(sample, 10);
    AIL_set_3D_sample_float_distances(sample_3d, 10.0f, 1.0f, 10.0f, 1.0f);
    AIL_set_3D_position(sample_3d, 1.0f, 2.0f, 3.0f);
    AIL_set_3D_velocity_vector(sample_3d, 1.0f, 2.0f, 3.0f);
    AIL_start_sample(sample);
    AIL_start_3D_sample(sample_3d);
    AIL_end_sample(sample);
    AIL_end_3D_sample(sample_3d);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);
    EXPECT_EQ(AIL_3D_sample_status(sample_3d), (uint32_t)AIL_SAMPLE_DONE);
    AIL_release_sample_handle(sample);
    AIL_release_3D_sample_handle(sample_3d);
    EXPECT_EQ(sound_energy(render_sound(1000)).total(), 0.0);
}

// A channel held while the output closes takes no sound and touches none of
// the next output's channels; the sounds decoded before play again on it.
TEST_F(SoundLibrary, AChannelHeldAcrossTheOutputsCloseTouchesNothingAfter)
{
    const void* data = playable(sound_wav_pcm(tone(1, RATE), 1, RATE));
    ail_sample* held = channel_with(data);
    AIL_start_sample(held);
    AIL_waveOutClose(driver);
    EXPECT_EQ(AIL_sample_status(held), (uint32_t)AIL_SAMPLE_DONE);
    EXPECT_EQ(AIL_set_sample_file(held, data, 0), 0);

    ASSERT_EQ(AIL_waveOutOpen(&driver, nullptr, -1, nullptr), 0);
    ail_sample* fresh = channel_with(data);
    AIL_start_sample(fresh);
    AIL_end_sample(held);
    AIL_set_sample_volume(held, 0);
    AIL_start_sample(held);
    EXPECT_EQ(AIL_sample_status(fresh), (uint32_t)AIL_SAMPLE_PLAYING);
    EXPECT_GT(sound_energy(render_sound(RATE / 20), 100).total(), 0.06);
    AIL_release_sample_handle(held);
    AIL_release_sample_handle(fresh);
}

TEST_F(SoundLibrary, AttachingStopsTheChannelAndADetachedChannelStaysSilent)
{
    const void* kept = playable(sound_wav_pcm(tone(1, RATE), 1, RATE));
    ail_sample* playing = channel_with(kept);
    AIL_set_sample_loop_count(playing, 0);
    AIL_start_sample(playing);
    render_sound(100);
    ASSERT_NE(AIL_set_sample_file(playing, kept, 0), 0);
    EXPECT_EQ(AIL_sample_status(playing), (uint32_t)AIL_SAMPLE_DONE) << "attaching stops";
    EXPECT_EQ(sound_energy(render_sound(1000), 200).total(), 0.0);

    // The sound of a buffer given back is gone from its channel, whatever
    // other sound stays.
    uint8_t* gone = read(sound_wav_pcm(tone(1, RATE), 1, RATE));
    ail_sample* sample = channel_with(gone + 4);
    AIL_mem_free_lock(gone);
    AIL_start_sample(sample);
    EXPECT_EQ(AIL_sample_status(sample), (uint32_t)AIL_SAMPLE_DONE);
    EXPECT_EQ(sound_energy(render_sound(1000), 200).total(), 0.0);

    // A sound read after another was given back is the new sound, though its
    // buffer may take the old one's place.
    const int32_t frames = 400;
    const std::string quiet_wave = sound_wav_pcm(std::vector<int16_t>(frames, 0), 1, RATE);
    uint8_t* loud = read(sound_wav_pcm(tone(1, frames), 1, RATE));
    ASSERT_NE(AIL_set_sample_file(sample, loud + 4, 0), 0);
    AIL_mem_free_lock(loud);
    uint8_t* quiet = read(quiet_wave);
    ASSERT_NE(AIL_set_sample_file(sample, quiet + 4, 0), 0);
    AIL_start_sample(sample);
    EXPECT_EQ(sound_energy(render_sound(frames)).total(), 0.0);
    AIL_release_sample_handle(sample);
    AIL_release_sample_handle(playing);
}

// The output gives channels while it has sources; then it says why not.
// The output plays as many channels at once as its device says it can,
// whatever that number: one more is refused with the reason, and a released
// channel's place is free again.
TEST_F(SoundLibrary, ChannelsRunOutWithAReason)
{
    const int32_t limit = ail_test_channel_limit();
    ASSERT_GT(limit, 0);
    std::vector<ail_sample*> channels;
    for (int32_t i = 0; i < limit; ++i) {
        channels.push_back(AIL_allocate_sample_handle(driver));
        ASSERT_NE(channels.back(), nullptr) << "channel " << i << ": " << AIL_last_error();
    }
    ail_sample* sample = AIL_allocate_sample_handle(driver);
    EXPECT_EQ(sample, nullptr);
    EXPECT_NE(std::string(AIL_last_error()).find("making a channel failed"), std::string::npos)
        << AIL_last_error();
    AIL_release_sample_handle(channels.back());
    channels.pop_back();
    sample = AIL_allocate_sample_handle(driver);
    EXPECT_NE(sample, nullptr) << "a released channel's source is free again";
    channels.push_back(sample);
    for (ail_sample* channel : channels)
        AIL_release_sample_handle(channel);
}

// Shutting down releases what is still held and closes the output, so that
// the library starts afresh.
TEST_F(SoundLibrary, ShuttingDownReleasesChannelsAndTheOutput)
{
    ail_provider_cursor cursor = 0;
    ail_provider* provider = nullptr;
    const char* name = nullptr;
    ASSERT_NE(AIL_enumerate_3D_providers(&cursor, &provider, &name), 0);
    ASSERT_EQ(AIL_open_3D_provider(provider), AIL_3D_NO_ERROR);
    ASSERT_NE(AIL_allocate_3D_sample_handle(provider), nullptr);
    uint8_t* file = read(sound_wav_pcm(tone(), 1, RATE));
    ail_sample* sample = channel_with(file + 4);
    AIL_start_sample(sample);
    AIL_shutdown();
    ail_sound_info info;
    EXPECT_EQ(AIL_WAV_info(file + 4, &info), 0) << "its buffers are given back";
    ASSERT_EQ(AIL_startup(), 1);
    ASSERT_EQ(AIL_waveOutOpen(&driver, nullptr, -1, nullptr), 0) << AIL_last_error();
    EXPECT_EQ(sound_energy(render_sound(1000)).total(), 0.0);
}
