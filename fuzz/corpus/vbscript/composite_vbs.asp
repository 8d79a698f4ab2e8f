<%@ LANGUAGE="VBScript" %>
<%
' composite.asp in VBScript: logo.png laid over a gradient, once as it is,
' once stretched at half opacity, once with its white background keyed out.
Dim logo, img
logo = Server.MapPath("logo.png")
Set img = Server.CreateObject("qvImage.qvImageObject")
With img
    .CreateObject
    .Width = 400
    .Height = 300
    .SetGradientStyle 4, "#2E3B4E", "#8FB3D9"
    .SetDrawImage logo, 20, 20, 0, 0, False, 255, ""
    .SetDrawImage logo, 200, 20, 180, 120, True, 128, ""
    .SetDrawImage logo, 110, 160, 0, 0, False, 255, "#FFFFFF"
    .SaveJpgToPage 90
    .Close
End With
%>
