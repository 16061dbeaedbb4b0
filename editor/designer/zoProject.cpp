// The designer view's side of the project file: the header it last wrote or read, and
// its page shown from what the model's reader delivers.

#include "zoField.h"

#include "zoDialogs.h"

TzoFileHeader FileHeader = {};

void TzoDesigner::Write(QIODevice& Stream)
{
    const TzoPage& Page = Model()->Page();
    FileHeader = zoProjectHeader(Page);
    zoWriteProject(Stream, Page);
    SetIsNew(false);
}

bool TzoDesigner::Read(QIODevice& Stream)
{
    const TzoHistorySuspension Loading(History());
    FileHeader = zoReadProjectHeader(Stream);
    try {
        zoCheckProjectHeader(FileHeader);
    } catch (const EVersionMismatch& E) {
        zoDialogs().ShowError(E.Message());
        return false;
    }
    SetPageWidthPixels(FileHeader.Width);
    SetPageHeightPixels(FileHeader.Height);
    LoadProject(FileHeader, zoReadProjectBody(Stream, FileHeader, Model()->Page().DefaultFont));
    return true;
}

void TzoDesigner::LoadProject(const TzoFileHeader& Header, const TzoPage& Page)
{
    const TzoHistorySuspension Loading(History());
    FileHeader = Header;
    SetPageWidthPixels(Header.Width);
    SetPageHeightPixels(Header.Height);
    FzoCoverPanel->ClearFields();
    FzoCoverPanel->AppendFields(Page);
    Model()->SetPageColor(Page.Color);
    Model()->SetPageDpi(Page.Dpi);
    Model()->SetDataTable(Page.DataTable);
    SetIsNew(false);
}
