#include "core/records.h"

#include <bit>
#include <cstring>

#include "core/shared_state.h"

namespace kv {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the on-disk forms are little-endian; add byte swapping for this machine");

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    template <class T>
    void put(T v)
    {
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out_.insert(out_.end(), b, b + sizeof(T));
    }
    void boolean(bool v) { put<std::int16_t>(v ? -1 : 0); }
    template <std::size_t N>
    void text(const FixedText<N>& t)
    {
        out_.insert(out_.end(), t.str().begin(), t.str().end());
    }

private:
    std::vector<std::uint8_t>& out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    template <class T>
    T get()
    {
        need(sizeof(T));
        T v;
        std::memcpy(&v, in_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    bool boolean() { return get<std::int16_t>() != 0; }
    template <std::size_t N>
    FixedText<N> text()
    {
        need(N);
        FixedText<N> t(std::string_view(reinterpret_cast<const char*>(in_.data() + pos_), N));
        pos_ += N;
        return t;
    }

private:
    void need(std::size_t n) const
    {
        if (pos_ + n > in_.size()) Raise(err::InputPastEnd);
    }
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

void WriteCommonFields(const DataSetRecord& r, Writer& w)
{
    w.text(r.FileName);
    w.text(r.Folder);
    w.text(r.Comment);
    w.text(r.Header);
    w.put(r.NumPoints);
    w.put(r.RunSpeed);
    w.put(r.Wavelength);
    w.put(r.Temperature);
    for (double v : {r.RefRadius, r.RefConc, r.RefConc2, r.Offset, r.ExtCoeff, r.ExtCoeff2, r.Rbase, r.Rmen})
        w.put(v);
    for (double v : r.Radius.v) w.put(v);
    for (double v : r.Signal.v) w.put(v);
    for (double v : r.StdErr.v) w.put(v);
    for (bool v : r.UsePoint.v) w.boolean(v);
}

void ReadCommonFields(DataSetRecord& r, Reader& rd)
{
    r.FileName = rd.text<32>();
    r.Folder = rd.text<256>();
    r.Comment = rd.text<256>();
    r.Header = rd.text<256>();
    r.NumPoints = rd.get<std::int16_t>();
    r.RunSpeed = rd.get<std::int32_t>();
    r.Wavelength = rd.get<std::int16_t>();
    r.Temperature = rd.get<float>();
    for (double* f : {&r.RefRadius, &r.RefConc, &r.RefConc2, &r.Offset, &r.ExtCoeff, &r.ExtCoeff2, &r.Rbase, &r.Rmen})
        *f = rd.get<double>();
    for (double& v : r.Radius.v) v = rd.get<double>();
    for (double& v : r.Signal.v) v = rd.get<double>();
    for (double& v : r.StdErr.v) v = rd.get<double>();
    for (bool& v : r.UsePoint.v) v = rd.boolean();
}

}  // namespace

void WriteDataSetRecord(const DataSetRecord& r, std::vector<std::uint8_t>& out)
{
    Writer w(out);
    WriteCommonFields(r, w);
    w.put(r.ALoad);
    w.put(r.BLoad);
    w.put(r.Edited);
    for (double v : r.Reserved.v) w.put(v);
}

DataSetRecord ReadDataSetRecord(std::span<const std::uint8_t> bytes)
{
    Reader rd(bytes);
    DataSetRecord r;
    ReadCommonFields(r, rd);
    r.ALoad = rd.get<double>();
    r.BLoad = rd.get<double>();
    r.Edited = rd.get<double>();
    for (double& v : r.Reserved.v) v = rd.get<double>();
    return r;
}

DataSetRecord ReadOldDataSetRecord(std::span<const std::uint8_t> bytes)
{
    Reader rd(bytes);
    DataSetRecord r;
    ReadCommonFields(r, rd);
    r.ALoad = 1e-6;
    r.BLoad = 1e-6;
    r.Edited = 0.0;
    return r;
}

void WriteFitParamsRecord(const FitParamsRecord& r, std::vector<std::uint8_t>& out)
{
    Writer w(out);
    for (double v : {r.MWB, r.MWB2, r.VirialC, r.N1mer, r.N2mer, r.LnK1, r.LnK2, r.Alpha, r.LnK3, r.Vbar,
                     r.VbarB, r.Density, r.Model})
        w.put(v);
    for (double v : r.Spare.v) w.put(v);
}

FitParamsRecord ReadFitParamsRecord(std::span<const std::uint8_t> bytes)
{
    Reader rd(bytes);
    FitParamsRecord r;
    for (double* f : {&r.MWB, &r.MWB2, &r.VirialC, &r.N1mer, &r.N2mer, &r.LnK1, &r.LnK2, &r.Alpha, &r.LnK3,
                      &r.Vbar, &r.VbarB, &r.Density, &r.Model})
        *f = rd.get<double>();
    for (double& v : r.Spare.v) v = rd.get<double>();
    return r;
}

FitParamsRecord ReadOldFitParamsRecord(std::span<const std::uint8_t> bytes)
{
    Reader rd(bytes);
    FitParamsRecord r;
    for (double* f : {&r.MWB, &r.MWB2, &r.VirialC, &r.N1mer, &r.N2mer, &r.LnK1, &r.LnK2, &r.Alpha})
        *f = rd.get<double>();
    r.LnK3 = 14.0;
    r.Vbar = gVbar;
    r.VbarB = gVbarB;
    r.Density = gDensity;
    r.Model = 0.0;
    return r;
}

}  // namespace kv
