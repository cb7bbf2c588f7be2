; Late-listening test firmware of the Microwave II/XT's DSP56303: the
; listening firmware of xt_dsp_listen.asm (saw, host port, host command,
; the host's input passed through to transmitter 0), but ESSI 0 starts
; with its transmitter alone; the transmit interrupt counts the frames,
; and once the count reaches the frame a test wrote to x:$15 the main
; program turns the receiver and its interrupt on as well.
; X memory: $10 increment, $11 phase, $13 the last received word, $14 the
; frames sent, $15 the frame the receiver comes on at (never until written).
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rxin
	org	p:$36
	jsr	txint
	org	p:$60
	jsr	rxint
	org	p:$72
	jsr	hcmd

	org	p:$100
start	move	#>$000007,y0
	movep	y0,x:$fffd		; PLL: 8 x 10.24 MHz
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$13
	move	#>$001000,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (ESSI0 CRA: two slots a frame)
	move	b1,x:$14
	move	#>$7FFFFF,y0
	move	y0,x:$15
	move	#>$050000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (ESSI0 CRB: TE0 and its interrupt only)
	andi	#$fc,mr
loop	ori	#$03,mr			; the transmit interrupt changes a and x0: none
	move	x:$14,a			; between the loads and the compare
	move	x:$15,x0
	cmp	x0,a
	andi	#$fc,mr			; leaves the condition codes
	jlt	loop
	move	#>$0F0000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (now RE and its interrupt as well)
idle	wait
	jmp	idle

txint	move	x:$14,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$14
	include	"xt_dsp_listen_isr.inc"
