#include "zoJpegReader.h"

#include "zoErrors.h"
#include "zoPictureLimits.h"
#include "zoProgress.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

// libjpeg reports errors through error_exit, which must not return. Ours longjmps back
// into ReadHeader or ReadPixels, whose frames hold only plain C data; the C++ caller
// throws once they have returned. No exception ever passes through libjpeg's frames, and
// the callbacks below neither throw nor hold C++ objects.
//
// The whole file is handed to libjpeg at once. When libjpeg asks for more, the data has
// ended: it gets an end marker (EOI), as libjpeg's own sources do, and we note that the
// data ran out. Whether the picture was complete by then is judged afterwards: see
// IsComplete.

namespace {

// Far above any encoder's script (libjpeg's own progressive one has ten). Each scan
// passes over the whole picture, so a small file of many empty scans would otherwise
// cost time out of all proportion to its size.
constexpr int MaxScans = 1000;

struct TJpegError
{
    jpeg_error_mgr Manager; // first: libjpeg hands us a pointer to it
    std::jmp_buf Jump;
};

struct TJpegSource
{
    jpeg_source_mgr Manager; // first: libjpeg hands us a pointer to it
    JOCTET EndMarker[2];
};

struct TJpegJob
{
    TJpegError Error;
    TJpegSource Source;
    jpeg_progress_mgr Progress;
    jpeg_decompress_struct Info;
    int EndsServed;             // times libjpeg asked for data past the end
    bool WarnedAfterEnd;        // libjpeg found data missing after that
    bool TooManyScans;          // more than MaxScans: given up
    TzoProgress* Reporting;     // told how far decoding got; may be null
    bool Cancelled;             // the progress was cancelled: given up
    unsigned ScannedComponents; // a bit for each component index some scan carried
    bool Complete;              // set by ReadPixels: see IsComplete
    uchar* Pixels;              // the picture's rows, allocated by the C++ side
    qsizetype BytesPerLine;
};

TJpegJob& JobOf(j_common_ptr Info)
{
    return *static_cast<TJpegJob*>(Info->client_data);
}

void ErrorExit(j_common_ptr Info)
{
    std::longjmp(JobOf(Info).Error.Jump, 1);
}

// Warnings (level -1) mean damaged data; libjpeg goes on with what it has. Only those
// raised once the data has run out tell that the picture was cut short. Trace messages
// (levels 0 and up) are ignored, and nothing is printed.
void EmitMessage(j_common_ptr Info, int Level)
{
    if (Level >= 0)
        return;
    ++Info->err->num_warnings;
    TJpegJob& Job = JobOf(Info);
    if (Job.EndsServed > 0)
        Job.WarnedAfterEnd = true;
}

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr Info)
{
    TJpegJob& Job = JobOf(reinterpret_cast<j_common_ptr>(Info));
    ++Job.EndsServed;
    Job.Source.EndMarker[0] = 0xFF;
    Job.Source.EndMarker[1] = JPEG_EOI;
    Info->src->next_input_byte = Job.Source.EndMarker;
    Info->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count)
{
    if (Count <= 0)
        return;
    if (size_t(Count) > Info->src->bytes_in_buffer) {
        // Past the end: what follows is the end marker.
        FillInputBuffer(Info);
        return;
    }
    Info->src->next_input_byte += Count;
    Info->src->bytes_in_buffer -= size_t(Count);
}

void TermSource(j_decompress_ptr) {}

void NoteScan(TJpegJob& Job)
{
    const jpeg_decompress_struct& Info = Job.Info;
    for (int C = 0; C < Info.comps_in_scan; ++C)
        Job.ScannedComponents |= 1u << Info.cur_comp_info[C]->component_index;
}

// Called by libjpeg before each portion of input it takes in, so it sees every scan.
void ProgressMonitor(j_common_ptr Common)
{
    TJpegJob& Job = JobOf(Common);
    if (Job.Info.input_scan_number > MaxScans) {
        Job.TooManyScans = true;
        std::longjmp(Job.Error.Jump, 1);
    }
    NoteScan(Job);
    if (TzoProgress* Progress = Job.Reporting) {
        const jpeg_progress_mgr& Monitor = Job.Progress;
        const qint64 PassShare =
            Monitor.pass_limit > 0 ? qint64(Monitor.pass_counter) * 1000 / Monitor.pass_limit : 0;
        Progress->Report(qint64(Monitor.completed_passes) * 1000 + PassShare,
                         qint64(Monitor.total_passes) * 1000);
        if (Progress->Cancelled()) {
            Job.Cancelled = true;
            std::longjmp(Job.Error.Jump, 1);
        }
    }
}

// Whether the picture got all its data, judged once every scanline has been read. Data
// that held its own end marker is complete. Otherwise the end marker we handed libjpeg
// must have come where the file's own would be: libjpeg then needed it once and found
// nothing missing, and every component got all it should. Huffman decoders warn when
// bits are missing inside a scan; whole scans that are missing show only here: a
// progressive picture must have every coefficient refined to its last bit, a sequential
// one every component in some scan. Arithmetic decoders take a cut inside a scan
// silently, so such a picture needs its own end marker.
bool IsComplete(const TJpegJob& Job)
{
    if (Job.EndsServed == 0)
        return true;
    const jpeg_decompress_struct& Info = Job.Info;
    if (Job.EndsServed > 1 || Job.WarnedAfterEnd || Info.arith_code)
        return false;
    if (Info.progressive_mode) {
        if (!Info.coef_bits)
            return false;
        for (int C = 0; C < Info.num_components; ++C)
            for (int K = 0; K < DCTSIZE2; ++K)
                if (Info.coef_bits[C][K] != 0)
                    return false;
        return true;
    }
    const unsigned All = (1u << Info.num_components) - 1;
    return (Job.ScannedComponents & All) == All;
}

// Reads the headers up to the first scan and works out the output size. False when
// libjpeg gave up.
bool ReadHeader(TJpegJob& Job)
{
    if (setjmp(Job.Error.Jump))
        return false;
    jpeg_create_decompress(&Job.Info);
    Job.Info.src = &Job.Source.Manager;
    Job.Info.progress = &Job.Progress;
    jpeg_read_header(&Job.Info, TRUE);
    NoteScan(Job);
    jpeg_calc_output_dimensions(&Job.Info);
    return true;
}

// Decodes every scanline into Job.Pixels and finishes the file. False when libjpeg gave
// up; Job.Complete tells whether the data was all there.
bool ReadPixels(TJpegJob& Job)
{
    j_decompress_ptr Info = &Job.Info;
    if (setjmp(Job.Error.Jump))
        return false;
    const bool Direct = Info->output_components == 1;
    JSAMPARRAY Row = nullptr;
    if (!Direct)
        Row =
            (*Info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(Info), JPOOL_IMAGE,
                                       Info->output_width * JDIMENSION(Info->output_components), 1);
    jpeg_start_decompress(Info);
    while (Info->output_scanline < Info->output_height) {
        uchar* Line = Job.Pixels + qsizetype(Info->output_scanline) * Job.BytesPerLine;
        if (Direct) {
            JSAMPROW Target = Line;
            jpeg_read_scanlines(Info, &Target, 1);
            continue;
        }
        jpeg_read_scanlines(Info, Row, 1);
        const JSAMPLE* In = Row[0];
        auto* Out = reinterpret_cast<QRgb*>(Line);
        if (Info->output_components == 3) {
            for (JDIMENSION X = 0; X < Info->output_width; ++X, In += 3)
                Out[X] = qRgb(In[0], In[1], In[2]);
        } else {
            // Adobe's CMYK is stored inverted: each colour is scaled by the black one.
            for (JDIMENSION X = 0; X < Info->output_width; ++X, In += 4) {
                const int K = In[3];
                Out[X] = qRgb(K * In[0] / 255, K * In[1] / 255, K * In[2] / 255);
            }
        }
    }
    // The progression table belongs to the image pool, which finishing frees.
    Job.Complete = IsComplete(Job);
    jpeg_finish_decompress(Info);
    return true;
}

[[noreturn]] void Refuse(const QString& FileName, const QString& Reason = QString())
{
    const QString Name = zoNativeName(FileName);
    if (Reason.isEmpty())
        throw EInvalidGraphic(
            QStringLiteral("Неверный формат изображения JPEG в файле «%1».").arg(Name));
    throw EInvalidGraphic(
        QStringLiteral("Неверный формат изображения JPEG в файле «%1»: %2.").arg(Name, Reason));
}

// Destroys the decompressor however the decoding ends.
struct TJpegJobOwner
{
    TJpegJob Job;
    TJpegJobOwner()
    {
        std::memset(&Job, 0, sizeof Job);
        Job.Info.err = jpeg_std_error(&Job.Error.Manager);
        Job.Error.Manager.error_exit = ErrorExit;
        Job.Error.Manager.emit_message = EmitMessage;
        Job.Info.client_data = &Job;
        Job.Source.Manager.init_source = InitSource;
        Job.Source.Manager.fill_input_buffer = FillInputBuffer;
        Job.Source.Manager.skip_input_data = SkipInputData;
        Job.Source.Manager.resync_to_restart = jpeg_resync_to_restart;
        Job.Source.Manager.term_source = TermSource;
        Job.Progress.progress_monitor = ProgressMonitor;
    }
    ~TJpegJobOwner() { jpeg_destroy_decompress(&Job.Info); }
    TJpegJobOwner(const TJpegJobOwner&) = delete;
    TJpegJobOwner& operator=(const TJpegJobOwner&) = delete;
};

} // namespace

QImage zoDecodeJpeg(const QByteArray& Data, const QString& FileName, TzoProgress* Progress)
{
    TJpegJobOwner Owner;
    TJpegJob& Job = Owner.Job;
    Job.Reporting = Progress;
    Job.Source.Manager.next_input_byte = reinterpret_cast<const JOCTET*>(Data.constData());
    Job.Source.Manager.bytes_in_buffer = size_t(Data.size());

    if (!ReadHeader(Job)) {
        if (Job.Cancelled)
            throw EzoCancelled();
        Refuse(FileName, Job.TooManyScans ? QStringLiteral("слишком много проходов") : QString());
    }
    const jpeg_decompress_struct& Info = Job.Info;
    QImage::Format Format;
    if (Info.output_components == 1)
        Format = QImage::Format_Grayscale8;
    else if (Info.output_components == 3 ||
             (Info.output_components == 4 && Info.out_color_space == JCS_CMYK))
        Format = QImage::Format_RGB32;
    else
        Refuse(FileName, QStringLiteral("%1 цветовых составляющих не поддерживаются")
                             .arg(Info.output_components));
    const QString Limit = zoPictureSizeFault(Info.output_width, Info.output_height, Data.size());
    if (!Limit.isEmpty())
        Refuse(FileName, Limit);

    QImage Image(int(Info.output_width), int(Info.output_height), Format);
    if (Image.isNull())
        throw EInvalidGraphic(QStringLiteral("Недостаточно памяти для изображения из файла «%1».")
                                  .arg(zoNativeName(FileName)));
    Job.Pixels = Image.bits();
    Job.BytesPerLine = Image.bytesPerLine();
    const bool Decoded = ReadPixels(Job);
    if (Job.Cancelled)
        throw EzoCancelled();
    if (!Decoded)
        Refuse(FileName, Job.TooManyScans ? QStringLiteral("слишком много проходов") : QString());
    if (!Job.Complete)
        Refuse(FileName, QStringLiteral("данные обрываются"));

    if (Progress)
        Progress->Report(1, 1);
    // As Qt's reader: 1 is dots per inch, 2 dots per centimetre.
    if (Info.density_unit == 1) {
        Image.setDotsPerMeterX(int(100. * Info.X_density / 2.54));
        Image.setDotsPerMeterY(int(100. * Info.Y_density / 2.54));
    } else if (Info.density_unit == 2) {
        Image.setDotsPerMeterX(int(100. * Info.X_density));
        Image.setDotsPerMeterY(int(100. * Info.Y_density));
    }
    return Image;
}
