#include "app/foldercommand.h"

#include "app/dialogs.h"
#include "app/form1.h"
#include "app/settings.h"
#include "imagelist/folderscan.h"

namespace tessarine {

namespace {

// The window as the folder command sees it.
class WindowFolderHost final : public FolderCommandHost
{
public:
    explicit WindowFolderHost(Form1 &form)
        : m_form(form)
    {
    }

    void showErrorReport(const QString &text) override { m_form.showErrorReport(text); }
    QString applicationTitle() const override { return m_form.applicationTitle(); }
    QString inputBox(const QString &prompt, const QString &title, const QString &initial) override
    {
        return m_form.dialogs().inputBox(prompt, title, initial);
    }
    QString pickFolder(const QString &prompt, const QString &start) override
    {
        return m_form.dialogs().pickFolder(prompt, start);
    }
    QString storedExtension() const override { return m_form.settings().extension(); }
    void storeExtension(const QString &extension) override
    {
        m_form.settings().setExtension(extension);
    }
    QString lastFolder() const override { return m_form.settings().lastFolder(); }
    void storeLastFolder(const QString &folder) override
    {
        m_form.settings().setLastFolder(folder);
    }
    void setBusy(bool busy) override
    {
        m_form.setPointer(busy ? Form1::Pointer::Busy : Form1::Pointer::Default);
    }
    void processEvents() override { m_form.processEvents(); }

private:
    Form1 &m_form;
};

} // namespace

void runFolderCommand(Form1 &form)
{
    WindowFolderHost host(form);
    RunFolderCommand(host, form.imageList());
}

} // namespace tessarine
