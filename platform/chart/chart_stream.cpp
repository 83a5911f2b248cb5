#include "platform/chart/chart_stream.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "core/errors.h"

namespace kv::chart {

static_assert(std::endian::native == std::endian::little,
              "the chart stream is written by copying little-endian values");

namespace {

constexpr char kMagic[4] = {'K', 'V', 'C', 'H'};
constexpr std::uint32_t kMaxText = 1u << 20;
constexpr std::uint32_t kMaxTitleLines = 1000;
constexpr std::uint32_t kMaxSeries = 1000;
constexpr std::uint32_t kMaxColorLines = 1000;
// Smallest stored size of one element, to bound a count by the bytes left.
constexpr std::uint32_t kPointBytes = 8 + 8 + 4;
constexpr std::uint32_t kSeriesMinBytes = 1 + 4 + 1 + 4 + 1 + 4 + 4 + 1 + 1 + 4;
constexpr std::uint32_t kColorLineBytes = 8 + 1 + 1 + 4 + 4 + 1;

[[noreturn]] void Refuse(const std::string& why)
{
    Raise(err::InvalidCall, "Not a valid chart stream: " + why + ".");
}

// Writes the fields it is shown. The same Describe() functions drive the
// Writer and the Reader, so the two cannot disagree on the layout.
class Writer {
public:
    std::vector<std::uint8_t> out;

    template <class T>
    void raw(const T& v)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof(T));
    }
    void u32(std::uint32_t& v) { raw(v); }
    void i32(std::int32_t& v) { raw(v); }
    void f64(double& v)
    {
        // A stream that could not be read back is not written.
        if (!std::isfinite(v)) Raise(err::Overflow);
        raw(v);
    }
    void flag(bool& v) { raw(static_cast<std::uint8_t>(v ? 1 : 0)); }
    template <class E>
    void enumeration(E& e, int /*count*/) { raw(static_cast<std::uint8_t>(e)); }
    void text(std::string& s)
    {
        raw(static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    template <class T, class F>
    void list(std::vector<T>& v, std::uint32_t /*max*/, std::uint32_t /*minBytes*/, F each)
    {
        raw(static_cast<std::uint32_t>(v.size()));
        for (auto& e : v) each(*this, e);
    }
};

// Reads with every bound checked; refuses at the first fault.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}

    std::size_t left() const { return b_.size() - pos_; }
    void take(void* dst, std::size_t n)
    {
        if (left() < n) Refuse("it ends early");
        std::memcpy(dst, b_.data() + pos_, n);
        pos_ += n;
    }
    template <class T>
    T get()
    {
        T v;
        take(&v, sizeof(T));
        return v;
    }
    void u32(std::uint32_t& v) { v = get<std::uint32_t>(); }
    void i32(std::int32_t& v) { v = get<std::int32_t>(); }
    void f64(double& v)
    {
        v = get<double>();
        if (!std::isfinite(v)) Refuse("it holds a number that is not finite");
    }
    void flag(bool& v)
    {
        auto b = get<std::uint8_t>();
        if (b > 1) Refuse("a switch is neither 0 nor 1");
        v = b == 1;
    }
    template <class E>
    void enumeration(E& e, int count)
    {
        auto b = get<std::uint8_t>();
        if (b >= count) Refuse("a kind code is out of range");
        e = static_cast<E>(b);
    }
    void text(std::string& s)
    {
        auto n = get<std::uint32_t>();
        if (n > kMaxText || n > left()) Refuse("a text length is out of range");
        s.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
    }
    template <class T, class F>
    void list(std::vector<T>& v, std::uint32_t max, std::uint32_t minBytes, F each)
    {
        auto n = get<std::uint32_t>();
        if (n > max || static_cast<std::uint64_t>(n) * minBytes > left()) Refuse("a count is out of range");
        v.assign(n, T{});
        for (auto& e : v) each(*this, e);
    }

private:
    std::span<const std::uint8_t> b_;
    std::size_t pos_ = 0;
};

template <class Ar>
void Describe(Ar& ar, Font& f)
{
    ar.text(f.family);
    ar.f64(f.size);
    ar.flag(f.bold);
    ar.flag(f.italic);
    ar.i32(f.color);
}

template <class Ar>
void Describe(Ar& ar, Axis& a)
{
    ar.flag(a.visible);
    ar.text(a.title);
    Describe(ar, a.titleFont);
    Describe(ar, a.labelFont);
    ar.text(a.labelFormat);
    ar.flag(a.automatic);
    ar.f64(a.minimum);
    ar.f64(a.maximum);
    ar.f64(a.startPercent);
    ar.f64(a.endPercent);
}

template <class Ar>
void Describe(Ar& ar, ChartPoint& p)
{
    ar.f64(p.x);
    ar.f64(p.y);
    ar.i32(p.color);
}

template <class Ar>
void Describe(Ar& ar, Series& s)
{
    ar.enumeration(s.kind, 2);
    ar.text(s.title);
    ar.flag(s.active);
    ar.i32(s.color);
    ar.enumeration(s.marker, kMarkerCount);
    ar.i32(s.markerSize);
    ar.i32(s.lineWidth);
    ar.enumeration(s.axis, 2);
    ar.flag(s.xOrdered);
    // Points carry no variable part: the count bound is the bytes left.
    ar.list(s.points, UINT32_MAX, kPointBytes, [](Ar& a, ChartPoint& p) { Describe(a, p); });
}

template <class Ar>
void Describe(Ar& ar, ColorLine& c)
{
    ar.f64(c.value);
    ar.flag(c.active);
    ar.flag(c.penVisible);
    ar.i32(c.color);
    ar.i32(c.penWidth);
    ar.flag(c.draggable);
}

template <class Ar>
void Describe(Ar& ar, ChartModel& m)
{
    ar.list(m.titleLines, kMaxTitleLines, 4, [](Ar& a, std::string& s) { a.text(s); });
    ar.flag(m.titleVisible);
    Describe(ar, m.titleFont);
    ar.enumeration(m.titleAlign, 2);
    Describe(ar, m.bottom);
    Describe(ar, m.left);
    Describe(ar, m.custom);
    ar.flag(m.legendVisible);
    ar.flag(m.legendTextInSeriesColor);
    ar.i32(m.background);
    ar.flag(m.zoomEnabled);
    ar.list(m.series, kMaxSeries, kSeriesMinBytes, [](Ar& a, Series& s) { Describe(a, s); });
    ar.list(m.colorLines, kMaxColorLines, kColorLineBytes, [](Ar& a, ColorLine& c) { Describe(a, c); });
    ar.f64(m.printMargins.left);
    ar.f64(m.printMargins.top);
    ar.f64(m.printMargins.right);
    ar.f64(m.printMargins.bottom);
}

// Sizes that no drawing can use are as bad as a damaged count.
void CheckSane(const ChartModel& m)
{
    auto sizeOk = [](double pt) { return pt >= 1.0 && pt <= 500.0; };
    for (const Axis* a : {&m.bottom, &m.left, &m.custom})
        if (!sizeOk(a->titleFont.size) || !sizeOk(a->labelFont.size)) Refuse("a font size is out of range");
    if (!sizeOk(m.titleFont.size)) Refuse("a font size is out of range");
    for (const auto& s : m.series)
        if (s.markerSize < 0 || s.markerSize > 100 || s.lineWidth < 0 || s.lineWidth > 100)
            Refuse("a marker size or line width is out of range");
    for (const auto& c : m.colorLines)
        if (c.penWidth < 0 || c.penWidth > 100) Refuse("a pen width is out of range");
    const auto& pm = m.printMargins;
    for (double v : {pm.left, pm.top, pm.right, pm.bottom})
        if (v < 0.0 || v > 100.0) Refuse("a print margin is out of range");
    if (pm.left + pm.right >= 100.0 || pm.top + pm.bottom >= 100.0) Refuse("the print margins leave no room");
}

}  // namespace

std::vector<std::uint8_t> WriteChartStream(const ChartModel& model)
{
    Writer w;
    w.out.insert(w.out.end(), kMagic, kMagic + 4);
    w.raw(kStreamVersion);
    // The writer only reads the fields it is shown.
    Describe(w, const_cast<ChartModel&>(model));
    return std::move(w.out);
}

ChartModel ReadChartStream(std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    char magic[4];
    r.take(magic, 4);
    if (std::memcmp(magic, kMagic, 4) != 0) Refuse("it does not begin with the chart mark");
    if (r.get<std::uint16_t>() != kStreamVersion) Refuse("its version is not known");
    ChartModel m;
    Describe(r, m);
    if (r.left() != 0) Refuse("bytes follow its end");
    CheckSane(m);
    return m;
}

}  // namespace kv::chart
