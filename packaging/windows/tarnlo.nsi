; The Windows installer of Tarnlo (NSIS 3, 64-bit, Unicode). Made by the windows build's
; `windows-packages` target (src/win32/CMakeLists.txt), which gives:
;   VERSION     the release number (2.0.15)
;   STAGE       the folder that holds the installed files (tarnlo.exe, tarnlo-cli.exe when it
;               is built, README.txt, LICENSE.txt)
;   OUTFILE     the installer to write
;   CLI         defined when tarnlo-cli.exe is in STAGE
; It installs into Program Files, adds a Start-menu shortcut, lets ".kpx" files open in
; Tarnlo, and registers its uninstaller in the list of installed programs. /S installs and
; uninstalls silently.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Tarnlo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnlo"
!define PACKAGE_TYPE "Tarnlo.Package"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "LegalCopyright" "The ${PRODUCT} developers"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE.txt"

Section "Tarnlo"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\tarnlo.exe"
!ifdef CLI
  File "${STAGE}\tarnlo-cli.exe"
!endif
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tarnlo.exe" "" "$INSTDIR\tarnlo.exe" 0

  ; A package opens in Tarnlo: its path is the program's argument, the file it shows chosen.
  WriteRegStr HKLM "Software\Classes\.kpx" "" "${PACKAGE_TYPE}"
  WriteRegStr HKLM "Software\Classes\${PACKAGE_TYPE}" "" "Tarnlo package"
  WriteRegStr HKLM "Software\Classes\${PACKAGE_TYPE}\DefaultIcon" "" '"$INSTDIR\tarnlo.exe",0'
  WriteRegStr HKLM "Software\Classes\${PACKAGE_TYPE}\shell\open\command" "" '"$INSTDIR\tarnlo.exe" "%1"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The ${PRODUCT} developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\tarnlo.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The shell reads the file types again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$INSTDIR\tarnlo.exe"
  Delete "$INSTDIR\tarnlo-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only the folder the installer made, and only when nothing else is left in it.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; ".kpx" is let go only while it still names Tarnlo's type.
  ReadRegStr $0 HKLM "Software\Classes\.kpx" ""
  StrCmp $0 "${PACKAGE_TYPE}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.kpx"
  DeleteRegKey HKLM "Software\Classes\${PACKAGE_TYPE}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
